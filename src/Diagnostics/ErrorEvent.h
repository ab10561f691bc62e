#pragma once

#include "Core/Instant.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One error report as the reporting client builds it. Every event passes the scrubbing hook before it is written
// out, so each part that may carry personal data is here as its own field for the hook to edit.

struct ErrorEventFrame
{
    std::optional<QString> function;
    std::optional<QString> package;
    std::optional<QString> fileName;
    std::optional<qint64> line;

    bool operator==(const ErrorEventFrame&) const = default;
};

struct ErrorEventStackTrace
{
    QList<ErrorEventFrame> frames;

    bool operator==(const ErrorEventStackTrace&) const = default;
};

struct ErrorEventMechanism
{
    QString type;
    std::optional<QMap<QString, QString>> data;

    bool operator==(const ErrorEventMechanism&) const = default;
};

struct ErrorEventException
{
    QString type;
    std::optional<QString> value;
    std::optional<ErrorEventMechanism> mechanism;
    std::optional<ErrorEventStackTrace> stackTrace;

    bool operator==(const ErrorEventException&) const = default;
};

struct ErrorEventThread
{
    qint64 id = 0;
    std::optional<ErrorEventStackTrace> stackTrace;

    bool operator==(const ErrorEventThread&) const = default;
};

struct ErrorEventDebugImage
{
    std::optional<QString> codeFile;

    bool operator==(const ErrorEventDebugImage&) const = default;
};

struct ErrorEventMessage
{
    QString formatted;

    bool operator==(const ErrorEventMessage&) const = default;
};

struct ErrorEventBreadcrumb
{
    QString category;
    QString message;

    bool operator==(const ErrorEventBreadcrumb&) const = default;
};

struct ErrorEventRequest
{
    QString method;
    QString url;

    bool operator==(const ErrorEventRequest&) const = default;
};

// A named section of the context: text keys to text values.
using ErrorEventSection = QMap<QString, QString>;

struct ErrorEvent
{
    QString eventID;
    Instant timestamp;
    QString level = QStringLiteral("error");
    QString release;
    QString environment;
    QList<ErrorEventException> exceptions;
    QList<ErrorEventThread> threads;
    std::optional<QList<ErrorEventDebugImage>> debugImages;
    std::optional<ErrorEventMessage> message;
    std::optional<QMap<QString, ErrorEventSection>> context;
    std::optional<QList<ErrorEventBreadcrumb>> breadcrumbs;
    std::optional<ErrorEventRequest> request;
    std::optional<QMap<QString, QString>> extra;

    // The JSON body that is posted; absent parts are left out.
    QByteArray toJSON() const;

    bool operator==(const ErrorEvent&) const = default;
};
