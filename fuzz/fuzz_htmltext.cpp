// The HTML text helpers (descriptions and comments from the server) and the colour helpers (labels, projects).
#include "FuzzSupport.h"

#include "Model/Color.h"
#include "Model/TaskDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Bytes that are not valid UTF-8 become U+FFFD, so the helpers meet odd text but no lone
    // surrogates.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // The results of these calls are dropped: here only a crash, a hang or a sanitizer report
    // counts.
    TaskDescription::htmlToPlainText(text);
    HTMLEntities::decode(text);
    if (text.size() < 64)
        HTMLEntities::character(text);

    const QString hex = VikunjaHex::normalized(text);
    if (hex.size() > 6)
        Fuzz::fail("Normalized colour text is longer than six digits:", hex.toUtf8());
    // Either letter case passes, and so does an empty or short result; "12g" would stop at the g.
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            Fuzz::fail("Normalized colour text holds a non-hex character:", hex.toUtf8());
    }
    const Color fallback{0.25, 0.5, 0.75, 1.0};
    const Color color = Color::fromVikunjaHex(text, fallback);
    for (const double part : {color.r, color.g, color.b, color.a}) {
        // Written as a negated range so that NaN, for which both comparisons are false, fails too.
        if (!(part >= 0.0 && part <= 1.0))
            Fuzz::fail("Colour part outside 0...1:", text.toUtf8());
    }
    return 0;
}
