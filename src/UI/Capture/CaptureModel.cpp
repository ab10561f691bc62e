/*
 * Answers the capture forms' questions from the session, and with empty values when there is none.
 * The session sits in a QPointer, so each read tests it again and one destroyed later counts as
 * absent. Its change signals are relayed one to one, and a submission is planned here before
 * QuickAddSubmission runs it.
 */
#include "UI/Capture/CaptureModel.h"

#include "Session/AppSession.h"
#include "Session/StoredSetting.h"

namespace {

const QString magicKey = QStringLiteral("quickAddMagic.isEnabled");

} // namespace

CaptureModel::CaptureModel(const AppContext& context, QObject* parent)
    : QObject(parent)
    , m_session(context.session)
    , m_magic(new StoredSetting(context.defaults, magicKey, true, this))
{
    connect(m_magic, &StoredSetting::changed, this, &CaptureModel::magicChanged);
    // The magic switch is connected before this return, so it still reports its changes in a model
    // without a session.
    if (!m_session)
        return;
    connect(m_session, &AppSession::writableProjectPathsChanged, this, &CaptureModel::writableProjectsChanged);
    connect(m_session, &AppSession::labelCatalogChanged, this, &CaptureModel::labelCatalogChanged);
    connect(m_session, &AppSession::isSavingTaskChanged, this, &CaptureModel::isSavingTaskChanged);
}

CaptureModel::~CaptureModel() = default;

QList<ProjectPath> CaptureModel::writableProjectPaths() const
{
    return m_session ? m_session->writableProjectPaths() : QList<ProjectPath>{};
}

QSet<qint64> CaptureModel::writableProjectIDs() const
{
    return m_session ? m_session->writableProjectIDs() : QSet<qint64>{};
}

std::optional<qint64> CaptureModel::defaultProjectID() const
{
    return m_session ? m_session->defaultProjectID() : std::nullopt;
}

QList<VikunjaLabel> CaptureModel::labelCatalog() const
{
    return m_session ? m_session->labelCatalog() : QList<VikunjaLabel>{};
}

bool CaptureModel::isSavingTask() const
{
    return m_session && m_session->isSavingTask();
}

Instant CaptureModel::now() const
{
    return m_session ? m_session->now() : Instant::fromDateTime(QDateTime::currentDateTimeUtc());
}

bool CaptureModel::isMagicEnabled() const
{
    return m_magic->boolValue();
}

std::optional<ParsedQuickAdd> CaptureModel::understood(const QString& line, Instant now, const Calendar& calendar) const
{
    return QuickAddSubmission::understood(line, isMagicEnabled(), now, calendar, writableProjectPaths(),
                                          labelCatalog());
}

void CaptureModel::submit(const QuickAddInput& input, Instant now, QObject* surface,
                          std::function<void(bool created)> finish)
{
    // Without a session `finish` is dropped uncalled, so a caller cannot count on it alone to end
    // a waiting state.
    if (!m_session)
        return;
    // Projects and labels are read afresh here: the plan rests on the lists as they are at this
    // moment, not on those of the last preview.
    const QuickAddPlan plan =
        QuickAddSubmission::plan(input, now, Calendar::system(), writableProjectPaths(), labelCatalog());
    (void)QuickAddSubmission::run(m_session, plan, surface, std::move(finish));
}
