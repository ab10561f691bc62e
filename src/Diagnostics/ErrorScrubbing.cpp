/*
 * Prepares an event for sending: free texts go through a chain of replacements and a length cap,
 * paths are cut to their last part, and some fields are dropped whole. Each replacement works on
 * the result of the one before, so their order matters. IP addresses take two steps, a loose
 * pattern that finds candidates and a strict parse that decides. The patterns are built on first
 * use and kept.
 */
#include "Diagnostics/ErrorReporting.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <arpa/inet.h>

#include <algorithm>

namespace {

const QString redacted = QStringLiteral("<redacted>");
constexpr qsizetype maximumCharacters = 300;
// Limits how much of a candidate is parsed. The longest IPv6 text has 45 characters, 53 with
// brackets and a five-digit port, so a full address fits.
constexpr qsizetype longestAddress = 64;

// Unicode properties, so that \s, \d and \b mean what they mean for any text, not only ASCII.
QRegularExpression pattern(const char* source)
{
    return QRegularExpression(QString::fromUtf8(source), QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& schemeAddresses()
{
    // A match ends before whitespace, a quote, an angle bracket or a closing bracket, so the
    // punctuation around an address in parentheses stays.
    static const QRegularExpression re = pattern(R"re((?<![a-zA-Z0-9+.-])[a-zA-Z][a-zA-Z0-9+.-]*://[^\s"'<>)\]]+)re");
    return re;
}

const QRegularExpression& emailAddresses()
{
    // The doubled negation lets a match begin only at the start of the text or after a delimiter.
    // No dot is needed: "a@b" matches, along with other characters joined to it.
    static const QRegularExpression re = pattern(R"re((?<![^\s"'<>()\[\]])[^\s"'<>()\[\]]+@[^\s"'<>()\[\]]+)re");
    return re;
}

const QRegularExpression& hostNames()
{
    // Needs a dot and a last label of two or more letters: "main.cpp" is replaced too, "1.2.3" is
    // not.
    static const QRegularExpression re = pattern(
        R"re((?<![a-zA-Z0-9.-])[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?(\.[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?)*\.[a-zA-Z]{2,}\b)re");
    return re;
}

const QRegularExpression& namesWithPort()
{
    // Covers names without a dot. The first character must be a letter, so "localhost:8080" and
    // "line:42" match and "12:30" does not.
    static const QRegularExpression re = pattern(R"re((?<![a-zA-Z0-9.-])[a-zA-Z][a-zA-Z0-9-]*:\d{1,5}\b)re");
    return re;
}

const QRegularExpression& addressCandidates()
{
    // Deliberately loose: "face" and "12:30" match as well, and addressPrefixLength turns them
    // down.
    static const QRegularExpression re =
        pattern(R"re((?<![A-Za-z0-9])\[?[0-9A-Fa-f:.]{2,}\]?(?::\d{1,5})?(?![A-Za-z0-9]))re");
    return re;
}

QString lastPathComponent(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text; a path that ends in a
    // slash gives an empty one.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void redactFrames(std::optional<ErrorEventStackTrace>& trace)
{
    if (!trace)
        return;
    for (ErrorEventFrame& frame : trace->frames) {
        if (frame.package)
            frame.package = lastPathComponent(*frame.package);
        if (frame.fileName)
            frame.fileName = lastPathComponent(*frame.fileName);
    }
}

QString truncated(const QString& text)
{
    // Counts graphemes, not UTF-16 units, so that an emoji made of several units counts once and
    // is not cut in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    while (finder.toNextBoundary() != -1) {
        if (++characters == maximumCharacters) {
            const qsizetype end = finder.position();
            // A text of exactly 300 characters ends here and is returned unchanged; one of 301
            // keeps 300 and gains the ellipsis.
            if (end < text.size())
                return text.left(end) + QChar(0x2026);
            return text;
        }
    }
    return text;
}

} // namespace

namespace ErrorReporting {

bool isIPAddress(QStringView text)
{
    QStringView address = text;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        // "[::1]:80" gives "::1". What follows the bracket is not looked at.
        address = text.mid(1, close - 1);
    } else if (text.count(QLatin1Char(':')) == 1) {
        // A single colon can only precede a port, as an IPv6 address has at least two.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        const QStringView port = text.mid(colon + 1);
        if (!port.isEmpty() && std::all_of(port.begin(), port.end(), [](QChar c) { return c.isNumber(); }))
            address = text.left(colon);
    }
    // A zone is cut off before parsing, as inet_pton is given the bare address: "fe80::1%en0" is
    // tested as "fe80::1".
    const qsizetype percent = address.indexOf(QLatin1Char('%'));
    QStringView first = percent < 0 ? address : address.left(percent);
    if (first.isEmpty() && percent >= 0)
        first = address.mid(percent + 1);
    if (first.isEmpty())
        return false;
    const QByteArray bytes = first.toUtf8();
    unsigned char buffer[16];
    return inet_pton(AF_INET6, bytes.constData(), buffer) == 1 || inet_pton(AF_INET, bytes.constData(), buffer) == 1;
}

// Tries the whole candidate, then drops trailing dots and colons one at a time. For "::1." the
// first try fails and the second gives 3, so the full stop of a sentence is not taken for part of
// the address. Any other last character ends the search.
std::optional<qsizetype> addressPrefixLength(QStringView candidate)
{
    if (candidate.size() < 2)
        return std::nullopt;
    qsizetype n = std::min(candidate.size(), longestAddress);
    if (isIPAddress(candidate.left(n)))
        return n;
    for (;;) {
        const QChar last = candidate.at(n - 1);
        if (last != QLatin1Char('.') && last != QLatin1Char(':'))
            return std::nullopt;
        // Two characters, as in "::", are the shortest address, so nothing shorter is tried.
        if (n < 3)
            return std::nullopt;
        --n;
        if (isIPAddress(candidate.left(n)))
            return n;
    }
}

QString redactIPAddresses(const QString& text)
{
    const QRegularExpression& candidates = addressCandidates();
    if (!candidates.isValid())
        return text;
    QString result;
    qsizetype cursor = 0;
    QRegularExpressionMatchIterator it = candidates.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        // A rejected candidate leaves the cursor where it was, so its text is copied with the next
        // stretch.
        if (const auto length = addressPrefixLength(match.capturedView())) {
            result += QStringView(text).mid(cursor, start - cursor);
            result += redacted;
            // Moves past the address, not the whole match: "see ::1." becomes "see <redacted>."
            // with its full stop.
            cursor = start + *length;
        }
    }
    result += QStringView(text).mid(cursor);
    return result;
}

QString redactAndTruncate(const QString& text)
{
    QString result = text;
    // Whole addresses go before host names: with the host replaced first, the "<" of the
    // replacement would stop this pattern from matching and the path would remain. For the same
    // reason e-mail addresses come before host names, or the part before the "@" would stay. The
    // cut comes last, so that it cannot split an address before the patterns have seen it.
    result.replace(schemeAddresses(), redacted);
    result.replace(emailAddresses(), redacted);
    result = redactIPAddresses(result);
    result.replace(hostNames(), redacted);
    result.replace(namesWithPort(), redacted);
    return truncated(result);
}

// Works on its own copy and edits it in place. Exception values and the message are rewritten as
// text, while paths in frames and images keep their file name, which still tells which binary or
// source was involved.
ErrorEvent scrub(ErrorEvent event)
{
    for (ErrorEventException& exception : event.exceptions) {
        if (exception.value)
            exception.value = redactAndTruncate(*exception.value);
        if (exception.mechanism)
            exception.mechanism->data.reset();
        redactFrames(exception.stackTrace);
    }
    for (ErrorEventThread& thread : event.threads)
        redactFrames(thread.stackTrace);
    if (event.debugImages) {
        for (ErrorEventDebugImage& image : *event.debugImages) {
            if (image.codeFile)
                image.codeFile = lastPathComponent(*image.codeFile);
        }
    }
    if (event.message)
        event.message = ErrorEventMessage{redactAndTruncate(event.message->formatted)};
    // Only this section is removed; the others go out as they are.
    if (event.context)
        event.context->remove(QStringLiteral("user info"));
    // Dropped whole rather than rewritten, and toJSON then leaves out their keys.
    event.breadcrumbs.reset();
    event.request.reset();
    event.extra.reset();
    return event;
}

} // namespace ErrorReporting
