#pragma once

// Finding and driving the sign-in screen's widgets by their object names, for the tests over the real session and
// over a stand-in model alike.

#include "UI/SignIn/LoginView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

struct LoginViewProbe
{
    std::unique_ptr<LoginView> view;

    template <class W = QLineEdit> W* get(const char* name) const
    {
        W* widget = view->findChild<W*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    QPushButton* signIn() const { return get<QPushButton>("login.signIn"); }
    QPushButton* useLocal() const { return get<QPushButton>("login.useLocalWorkspace"); }
    bool shown(const char* name) const { return get<QWidget>(name)->isVisibleTo(view.get()); }

    void type(const char* name, const QString& text) const { QTest::keyClicks(get(name), text); }
    void choose(const char* method) const { QTest::mouseClick(get<QPushButton>(method), Qt::LeftButton); }
};
