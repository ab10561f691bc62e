// "workspace.json", as a hand edit or a partly written file may leave it.
#include "FuzzSupport.h"

#include "LocalWorkspace/LocalStoreReading.h"
#include "LocalWorkspace/WorkspaceSnapshot.h"
#include "Model/ProjectTree.h"

namespace {

// The file's own bytes as the place of its deferred descriptions.
class InMemoryTexts final : public Utf8Text::Source
{
public:
    explicit InMemoryTexts(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {}
    bool load(const Utf8Text::Place& place, std::string& text) const override
    {
        return JSONCoding::unescapeWritten(stored(place), text);
    }
    void appendStored(const Utf8Text::Place& place, QByteArray& out) const override
    {
        const std::string_view bytes = stored(place);
        out.append(bytes.data(), qsizetype(bytes.size()));
    }

private:
    std::string_view stored(const Utf8Text::Place& place) const
    {
        if (place.offset < 0 || place.offset + place.storedLength > m_bytes.size())
            Fuzz::fail("A deferred text lies outside the file:", QByteArray::number(place.offset));
        return std::string_view(m_bytes.constData() + place.offset, place.storedLength);
    }

    QByteArray m_bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    const std::optional<WorkspaceSnapshot> snapshot = Fuzz::read<WorkspaceSnapshot>(bytes);
    if (!snapshot)
        return 0;
    Fuzz::requireRoundTrip(*snapshot);

    // Read with the descriptions left in the bytes: the same workspace, written the same.
    {
        const auto* texts = new InMemoryTexts(bytes);
        texts->retain();
        const WorkspaceSnapshot deferred = WorkspaceSnapshot::decode(bytes, texts);
        if (JSONCoding::encode(deferred) != JSONCoding::encode(*snapshot))
            Fuzz::fail("Deferred descriptions write otherwise:", bytes);
        if (!(deferred == *snapshot))
            Fuzz::fail("Deferred descriptions read otherwise:", bytes);
        texts->release();
    }

    // Every task handed out is rebuilt from the rest of the workspace.
    const LocalStoreReading::MaterializeIndex index = LocalStoreReading::makeMaterializeIndex(*snapshot);
    for (const SharedRecord<StoredTask>& task : snapshot->tasks)
        LocalStoreReading::materialize(*task, index);

    QList<Project> projects;
    for (const SharedRecord<Project>& project : snapshot->projects)
        projects.append(*project);
    ProjectTree::paths(ProjectTree::build(projects));

    // New ids never repeat one in the file; running out of ids is refused, not wrapped.
    WorkspaceSnapshot working = *snapshot;
    try {
        const qint64 id = working.takeTaskID();
        if (id < 1 || working.findTask(id))
            Fuzz::fail("A new task id repeats one in the file:", QByteArray::number(id));
    } catch (const KovraError&) {
    }
    return 0;
}
