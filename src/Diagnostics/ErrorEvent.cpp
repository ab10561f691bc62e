/*
 * Turns an error event into one JSON object in a single pass over its fields, in a fixed order.
 * The parts that occur in several places, text maps and stack traces, have helpers that write a
 * complete object, so the caller must have written the key just before. The event is written as it
 * stands: whatever must not leave the process has to be gone before toJSON is called.
 */
#include "Diagnostics/ErrorEvent.h"

#include "Core/JSONCoding.h"

namespace {

// A QMap is walked in key order, so equal maps give the same sequence of fields. An empty map
// still gives an object, without fields.
void writeSection(JsonWriter& out, const QMap<QString, QString>& section)
{
    out.beginObject();
    for (auto it = section.cbegin(); it != section.cend(); ++it)
        out.field(it.key().toStdString(), it.value());
    out.endObject();
}

// Frames keep the order of the list, and a trace without frames still has its "frames" array,
// empty. A frame with none of its fields set is written as an empty object, so the number of
// frames stays right.
void writeStackTrace(JsonWriter& out, const ErrorEventStackTrace& trace)
{
    out.beginObject();
    out.key("frames");
    out.beginArray();
    for (const ErrorEventFrame& frame : trace.frames) {
        out.beginObject();
        out.optionalField("function", frame.function);
        out.optionalField("package", frame.package);
        out.optionalField("filename", frame.fileName);
        out.optionalField("lineno", frame.line);
        out.endObject();
    }
    out.endArray();
    out.endObject();
}

} // namespace

QByteArray ErrorEvent::toJSON() const
{
    JsonWriter out;
    out.beginObject();
    out.field("event_id", eventID);
    out.field("timestamp", timestamp);
    out.field("level", level);
    out.field("platform", "native");
    out.field("release", release);
    out.field("environment", environment);

    // Written even without exceptions, as an object with an empty "values" array, whereas
    // "threads" below is left out when its list is empty.
    out.key("exception");
    out.beginObject();
    out.key("values");
    out.beginArray();
    for (const ErrorEventException& exception : exceptions) {
        out.beginObject();
        out.field("type", exception.type);
        out.optionalField("value", exception.value);
        if (exception.mechanism) {
            out.key("mechanism");
            out.beginObject();
            out.field("type", exception.mechanism->type);
            // `scrub` resets this data, so a scrubbed event's mechanism has its type alone.
            if (exception.mechanism->data) {
                out.key("data");
                writeSection(out, *exception.mechanism->data);
            }
            out.endObject();
        }
        if (exception.stackTrace) {
            out.key("stacktrace");
            writeStackTrace(out, *exception.stackTrace);
        }
        out.endObject();
    }
    out.endArray();
    out.endObject();

    if (!threads.isEmpty()) {
        out.key("threads");
        out.beginArray();
        for (const ErrorEventThread& thread : threads) {
            out.beginObject();
            out.field("id", thread.id);
            if (thread.stackTrace) {
                out.key("stacktrace");
                writeStackTrace(out, *thread.stackTrace);
            }
            out.endObject();
        }
        out.endArray();
    }
    // Presence decides here, not length: a list that is set but empty is written as an empty
    // array.
    if (debugImages) {
        out.key("debug_images");
        out.beginArray();
        for (const ErrorEventDebugImage& image : *debugImages) {
            out.beginObject();
            out.optionalField("code_file", image.codeFile);
            out.endObject();
        }
        out.endArray();
    }
    if (message) {
        out.key("message");
        out.beginObject();
        out.field("formatted", message->formatted);
        out.endObject();
    }
    // Two levels deep: a section "device" with the pair "model" and "x" becomes {"device":
    // {"model": "x"}} under "contexts".
    if (context) {
        out.key("contexts");
        out.beginObject();
        for (auto it = context->cbegin(); it != context->cend(); ++it) {
            out.key(it.key().toStdString());
            writeSection(out, it.value());
        }
        out.endObject();
    }
    // Breadcrumbs, request and extra are reset by `scrub`, so these three parts appear only for an
    // event that has not passed through it.
    if (breadcrumbs) {
        out.key("breadcrumbs");
        out.beginArray();
        for (const ErrorEventBreadcrumb& crumb : *breadcrumbs) {
            out.beginObject();
            out.field("category", crumb.category);
            out.field("message", crumb.message);
            out.endObject();
        }
        out.endArray();
    }
    if (request) {
        out.key("request");
        out.beginObject();
        out.field("method", request->method);
        out.field("url", request->url);
        out.endObject();
    }
    if (extra) {
        out.key("extra");
        writeSection(out, *extra);
    }
    out.endObject();
    return out.take();
}
