#pragma once

#include <QString>

// The file work the session does itself (setting an old local workspace aside); the backends and the offline
// store do their own. Virtual so that tests can make one step fail.
class FileOperations
{
public:
    virtual ~FileOperations() = default;

    virtual bool exists(const QString& path) const;
    // Creates the folder and any missing parents, private to the user.
    virtual bool createDirectory(const QString& path);
    // Moves a file or folder; never replaces an existing target.
    virtual bool moveItem(const QString& from, const QString& to);
    // Removes a file, or a folder with its contents.
    virtual bool removeItem(const QString& path);
};
