#pragma once

#include <QString>

// The file work the session does itself (setting an old local workspace aside); the backends and the offline
// store do their own. Virtual so that tests can make one step fail.
class FileOperations
{
public:
    enum class Creation { created, alreadyExists, failed };

    virtual ~FileOperations() = default;

    virtual bool exists(const QString& path) const;
    // Creates the folder and any missing parents, private to the user.
    virtual bool createDirectory(const QString& path);
    // Creates one new folder, private to the user, inside an existing one; a name already taken (by anything, a
    // file included) is told apart from other failures.
    virtual Creation createNewDirectory(const QString& path);
    // Moves a file or folder; never replaces an existing target.
    virtual bool moveItem(const QString& from, const QString& to);
    // Removes a file, or a folder with its contents.
    virtual bool removeItem(const QString& path);
    // A folder that holds nothing; false when it cannot be read.
    virtual bool isEmptyDirectory(const QString& path) const;
};
