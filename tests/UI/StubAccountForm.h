#pragma once

#include <QString>

// A stand-in form model (a sign-in or connect model) holding the address and user name a test sets or the form
// types, and announcing each typed change as the session does.
template <class Model> class StubAccountForm : public Model
{
public:
    using Model::Model;

    QString serverAddress() const override { return address; }
    QString username() const override { return user; }

    void enterServerAddress(const QString& text) override
    {
        address = text;
        emit this->changed();
    }
    void enterUsername(const QString& text) override
    {
        user = text;
        emit this->changed();
    }

    QString address;
    QString user;
};
