/*
 * Builds, compares, applies and serialises sets of task fields, all driven by one table,
 * visitFields, which ties each bit to a task member and a wire key. Each operation passes a
 * visitor that uses the parts it needs and ignores the rest. A field has to be listed in that
 * table to take part in any of them.
 */
#include "Model/TaskFieldSet.h"

#include "Core/JSONCoding.h"
#include "Model/VikunjaModels.h"

#include <string_view>

namespace {

// Each field with its member and its wire key, in the order of the update bodies.
template <class Visit> void visitFields(Visit&& visit)
{
    // The members differ in type, so a visitor takes the member pointer as auto and is
    // instantiated for each type.
    visit(TaskFieldSet::title, &VikunjaTask::title, "title");
    visit(TaskFieldSet::description, &VikunjaTask::description, "description");
    visit(TaskFieldSet::done, &VikunjaTask::done, "done");
    visit(TaskFieldSet::dueDate, &VikunjaTask::dueDate, "due_date");
    visit(TaskFieldSet::startDate, &VikunjaTask::startDate, "start_date");
    visit(TaskFieldSet::endDate, &VikunjaTask::endDate, "end_date");
    visit(TaskFieldSet::reminders, &VikunjaTask::reminders, "reminders");
    visit(TaskFieldSet::repeatAfter, &VikunjaTask::repeatAfter, "repeat_after");
    visit(TaskFieldSet::repeatMode, &VikunjaTask::repeatMode, "repeat_mode");
    visit(TaskFieldSet::hexColor, &VikunjaTask::hexColor, "hex_color");
    visit(TaskFieldSet::projectID, &VikunjaTask::projectID, "project_id");
    visit(TaskFieldSet::priority, &VikunjaTask::priority, "priority");
    visit(TaskFieldSet::percentDone, &VikunjaTask::percentDone, "percent_done");
    visit(TaskFieldSet::isFavorite, &VikunjaTask::isFavorite, "is_favorite");
    visit(TaskFieldSet::coverImageAttachmentID, &VikunjaTask::coverImageAttachmentID, "cover_image_attachment_id");
    visit(TaskFieldSet::bucketID, &VikunjaTask::bucketID, "bucket_id");
}

} // namespace

TaskFieldSet TaskFieldSet::all(bool descriptionChanged)
{
    TaskFieldSet set;
    visitFields([&](Field field, auto, std::string_view) { set |= field; });
    return descriptionChanged ? set : set.without(description);
}

TaskFieldSet TaskFieldSet::differing(const VikunjaTask& before, const VikunjaTask& after)
{
    TaskFieldSet set;
    visitFields([&](Field field, auto member, std::string_view) {
        // Compared by value with the member's own ==; if no field differs, the set stays empty.
        if (!(before.*member == after.*member))
            set |= field;
    });
    return set;
}

void TaskFieldSet::apply(const VikunjaTask& from, VikunjaTask& onto) const
{
    visitFields([&](Field field, auto member, std::string_view) {
        if (contains(field))
            onto.*member = from.*member;
    });
}

TaskFieldSet TaskFieldSet::fromJSON(const JsonValue& value)
{
    TaskFieldSet set;
    value.toArray().forEach([&](qsizetype, const JsonValue& item) {
        const std::string_view key = item.toStringView();
        // Each key is matched against the whole table. A repeated key sets the same bit again, so
        // duplicates change nothing.
        visitFields([&](Field field, auto, std::string_view name) {
            if (name == key)
                set |= field;
        });
    });
    return set;
}

void TaskFieldSet::writeJSON(JsonWriter& w) const
{
    w.beginArray();
    // Keys come out in table order, whatever order the fields were added in, so equal sets write
    // equal lists.
    visitFields([&](Field field, auto, std::string_view name) {
        if (contains(field))
            w.value(name);
    });
    w.endArray();
}
