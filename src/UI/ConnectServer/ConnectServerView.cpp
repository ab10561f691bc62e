/*
 * Builds a sheet of three pages (form, connecting, progress) over Cancel and Connect, and keeps it
 * in step with its model. Typed addresses and user names go to the model; its change signal runs
 * followModel() and then updateState(), which sets page, progress and buttons. Connect starts a
 * detached coroutine that asks for dismissal on success. Sheet and coroutine share a cancellation
 * source, which marks an attempt as abandoned even if it still succeeds. Once a migration exists,
 * Cancel and dismissal are blocked, and destroying the sheet does not stop the copy.
 */
#include "UI/ConnectServer/ConnectServerView.h"

#include "Session/AppearanceSettings.h"
#include "Session/SignInError.h"
#include "UI/Common/AuthMethodPicker.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Common/FormWheel.h"
#include "UI/Settings/SettingsSection.h"
#include "UI/SignIn/LoginView.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The bar's scale, independent of how many items are copied: a quarter done is 250.
constexpr int barSteps = 1000;

QLabel* styledLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent)
{
    QLabel* label = plainTextLabel(text, parent);
    label->setWordWrap(true);
    TextStyles::apply(label, style);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A centred column that fills the page, as the connecting and progress pages show.
QVBoxLayout* centredColumn(QWidget* page, int spacing)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(32, 32, 32, 32);
    // This stretch and the equal one below the column share the spare height, which keeps the
    // column in the middle.
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(spacing);
    outer->addLayout(column);
    outer->addStretch(1);
    return column;
}

// Holds the sheet weakly: a sheet that went away (or was cancelled) is not dismissed twice.
QCoro::Task<void> runConnect(QPointer<ConnectServerView> sheet, QCoro::Task<bool> connecting,
                             std::shared_ptr<CancellationSource> stop)
{
    // The arguments are taken by value, so the task and the cancellation source live on in the
    // coroutine even after the sheet has let go of them.
    const bool connected = co_await std::move(connecting);
    // After Cancel the sheet may still exist but has already asked to be dismissed, so the weak
    // pointer alone is not enough. A failed connect leaves the sheet open for another try.
    if (connected && sheet && !stop->isCancelled())
        emit sheet->dismissRequested();
}

} // namespace

// The pages come first, because the connections below need their fields. setMethod() and
// followModel() come last: both end in updateState(), which touches the pages, the progress
// widgets and both buttons.
ConnectServerView::ConnectServerView(const AppContext& context, std::unique_ptr<ConnectServerModel> model,
                                     QWidget* parent)
    : HostedScreen(parent)
    , m_context(context)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("connect.sheet"));
    setWindowTitle(tr("Connect a Server"));

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("connect.pages"));
    m_formPage = makeForm();
    m_connectingPage = makeConnecting();
    m_progressPage = makeProgress();
    m_pages->addWidget(m_formPage);
    m_pages->addWidget(m_connectingPage);
    m_pages->addWidget(m_progressPage);

    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("connect.cancel"));
    // Keeps Cancel from taking over as the default button when it gets the focus; Connect holds
    // that role.
    m_cancel->setAutoDefault(false);
    m_connect = buttons->addButton(tr("Connect"), QDialogButtonBox::AcceptRole);
    m_connect->setObjectName(QStringLiteral("connect.connect"));
    m_connect->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &ConnectServerView::cancel);
    connect(m_connect, &QPushButton::clicked, this, &ConnectServerView::connectServer);
    // The shared values go to the session keystroke by keystroke; the credential stays here.
    connect(m_server, &QLineEdit::textEdited, m_model.get(), &ConnectServerModel::enterServerAddress);
    // textEdited reports only the user's typing, so a value that followModel() writes into the
    // field is not sent back to the model.
    connect(m_username, &QLineEdit::textEdited, m_model.get(), &ConnectServerModel::enterUsername);
    for (QLineEdit* edit : {m_password, m_apiToken})
        connect(edit, &QLineEdit::textChanged, this, &ConnectServerView::updateState);
    // The button ids are the AuthMethod values, as setMethod() relies on too. idClicked does not
    // fire for setChecked(), so setMethod() does not call itself through here.
    connect(m_methods, &QButtonGroup::idClicked, this, [this](int id) { setMethod(AuthMethod(id)); });
    connect(m_model.get(), &ConnectServerModel::changed, this, &ConnectServerView::followModel);
    if (m_context.appearance)
        connect(m_context.appearance, &AppearanceSettings::interfaceZoomChanged, this,
                &ConnectServerView::applyMinimumSize);
    FormWheel::guard(this);
    applyMinimumSize();
    setMethod(AuthMethod::password);
    followModel();
}

ConnectServerView::~ConnectServerView()
{
    // The window went away while connecting: stopped as "Cancel" stops it. The copy is never stopped here.
    if (m_connectStop && !m_model->migration())
        m_connectStop->cancel();
}

// The migration is asked first, so the progress page shows even while the session still reports
// that it is connecting.
ConnectServerView::Page ConnectServerView::pageFor(bool hasMigration, bool isConnectingServer)
{
    if (hasMigration)
        return Page::progress;
    return isConnectingServer ? Page::connecting : Page::form;
}

// A total below 1 counts as nothing done, which also avoids dividing by zero. 3 of 4 gives 0.75; a
// count past the total, such as 5 of 4, is held at 1.
double ConnectServerView::fraction(const MigrationProgress& progress)
{
    if (progress.total < 1)
        return 0.0;
    return std::min(1.0, double(progress.completed) / double(progress.total));
}

QString ConnectServerView::counterText(const MigrationProgress& progress)
{
    return tr("%1 of %2").arg(progress.completed).arg(progress.total);
}

ConnectServerView::Page ConnectServerView::page() const
{
    return pageFor(m_model->migration().has_value(), m_model->isConnectingServer());
}

// Uses the login screen's own rule, so both forms accept the same input. Address and user name
// come from the model, the secrets from the fields. The two-factor code is not part of the check.
bool ConnectServerView::canSubmit() const
{
    LoginView::Form form;
    form.isAuthenticating = m_model->isConnectingServer();
    form.serverAddress = m_model->serverAddress();
    form.username = m_model->username();
    form.method = m_method;
    form.password = m_password->text();
    form.apiToken = m_apiToken->text();
    return LoginView::canSubmit(form);
}

void ConnectServerView::connectServer()
{
    if (!canSubmit())
        return;
    // Only the chosen method's secret is sent; text left in the hidden fields of the other method
    // stays behind.
    ServerCredential credential;
    if (m_method == AuthMethod::apiToken)
        credential.value = ServerCredential::APIToken{m_apiToken->text()};
    else
        credential.value = ServerCredential::Password{m_password->text(), m_totp->text()};
    // A new source for each attempt, since one that was cancelled would stop the next connect as
    // well. The coroutine gets a share of it and runs on although its task is discarded.
    m_connectStop = std::make_shared<CancellationSource>();
    (void)runConnect(this, m_model->connectServer(std::move(credential), m_connectStop->token()), m_connectStop);
}

void ConnectServerView::cancel()
{
    // Once copying has begun it is not stopped, so the request is ignored.
    if (m_model->migration())
        return;
    // Cancelled before the sheet lets go of its share: runConnect() holds the other one and sees
    // the flag when the connect returns. The signal comes last, as its receiver may take the sheet
    // down.
    if (m_connectStop)
        m_connectStop->cancel();
    m_connectStop.reset();
    emit dismissRequested();
}

void ConnectServerView::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad carries KeypadModifier, so that and Shift still count as plain. With
    // Ctrl or Alt held, the key goes on to the base class.
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    if (event->key() == Qt::Key_Escape && plain) {
        if (m_cancel->isEnabled())
            cancel();
        // Accepted even when Cancel is disabled, so that Escape during the copy does not travel on
        // to something that would close the window.
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        if (m_connect->isEnabled())
            connectServer();
        event->accept();
        return;
    }
    HostedScreen::keyPressEvent(event);
}

void ConnectServerView::showEvent(QShowEvent* event)
{
    HostedScreen::showEvent(event);
    updateState();
}

QWidget* ConnectServerView::makeForm()
{
    // Made without a parent; the constructor adds it to the page stack, which takes ownership.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("connect.formPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* about = new SettingsSection(QString(), page);
    QLabel* intro =
        styledLabel(tr("Everything in this workspace — projects, tags, tasks, and attachments — is copied to "
                       "the server. After that, Kovra works against the server and your tasks sync between "
                       "devices."),
                    TextStyle::callout, false, nullptr);
    intro->setObjectName(QStringLiteral("connect.intro"));
    about->addControl(intro);
    QLabel* kept = styledLabel(tr("The copy on this device is kept, renamed, in case you need it."),
                               TextStyle::footnote, true, nullptr);
    kept->setObjectName(QStringLiteral("connect.kept"));
    about->addControl(kept);
    layout->addWidget(about);

    auto* fields = new SettingsSection(QString(), page);
    fields->setObjectName(QStringLiteral("connect.fields"));
    const auto field = [](const QString& name, const QString& accessible) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setAccessibleName(accessible);
        edit->setMinimumWidth(240);
        return edit;
    };
    m_server = field(QStringLiteral("connect.server"), tr("Server"));
    m_server->setPlaceholderText(LoginView::serverPlaceholder);
    // These hints steer input methods and on-screen keyboards away from capitals and word
    // suggestions; they do not check what is typed.
    m_server->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    fields->addRow(tr("Server"), m_server);

    const AuthMethodPicker picker = AuthMethodPicker::make(nullptr, this, QStringLiteral("connect.method"), m_method);
    picker.widget->setObjectName(QStringLiteral("connect.method"));
    // The group is kept because setMethod() looks up the segment to check by its id.
    m_methods = picker.methods;
    fields->addRow(tr("Sign in with"), picker.widget);

    m_username = field(QStringLiteral("connect.username"), tr("Username"));
    m_username->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // The row is kept as well as the field, since setMethod() shows and hides whole rows.
    m_usernameRow = fields->addRow(tr("Username"), m_username);
    m_password = field(QStringLiteral("connect.password"), tr("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    // The echo mode only masks the text on screen; these hints ask the input method not to store
    // it or learn from it.
    m_password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                    Qt::ImhNoAutoUppercase);
    m_passwordRow = fields->addRow(tr("Password"), m_password);
    m_totp = field(QStringLiteral("connect.totp"), tr("Two-Factor Code"));
    // No signal is connected to this field: the code does not decide whether Connect is enabled,
    // and it is sent along even when empty.
    m_totpRow = fields->addRow(tr("Two-Factor Code"), m_totp);
    m_apiToken = field(QStringLiteral("connect.apiToken"), tr("API Token"));
    m_apiToken->setEchoMode(QLineEdit::Password);
    m_apiToken->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                    Qt::ImhNoAutoUppercase);
    m_apiToken->setPlaceholderText(SignInError::apiTokenPrefix + QStringLiteral("…"));
    m_apiTokenRow = fields->addRow(tr("API Token"), m_apiToken);
    layout->addWidget(fields);
    layout->addStretch(1);
    return page;
}

QWidget* ConnectServerView::makeConnecting()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("connect.connectingPage"));
    QVBoxLayout* column = centredColumn(page, 14);
    auto* spinner = new BusyIndicator(0, page);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    QLabel* title = styledLabel(tr("Connecting to the server…"), TextStyle::headline, false, page);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // The promise holds because updateState() leaves this page as soon as the model has a
    // migration.
    QLabel* note = styledLabel(tr("Nothing has been uploaded yet. You can cancel and try a different address."),
                               TextStyle::footnote, true, page);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    return page;
}

QWidget* ConnectServerView::makeProgress()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("connect.progressPage"));
    QVBoxLayout* column = centredColumn(page, 16);
    m_bar = new QProgressBar(page);
    m_bar->setObjectName(QStringLiteral("connect.progress"));
    // A fixed range rather than the item total: with a total of 0 the range would be 0 to 0, which
    // Qt shows as a busy bar.
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    column->addWidget(m_bar);
    // Stage and counter start out empty; updateState() fills them once there is a migration.
    m_stage = styledLabel(QString(), TextStyle::headline, false, page);
    m_stage->setObjectName(QStringLiteral("connect.stage"));
    m_stage->setAlignment(Qt::AlignCenter);
    column->addWidget(m_stage);
    m_counter = styledLabel(QString(), TextStyle::callout, true, page);
    m_counter->setObjectName(QStringLiteral("connect.counter"));
    m_counter->setAlignment(Qt::AlignCenter);
    column->addWidget(m_counter);
    QLabel* note = styledLabel(tr("Keep Kovra open until this finishes. If it is interrupted, connecting again picks "
                                  "up where it stopped."),
                               TextStyle::footnote, true, page);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    return page;
}

void ConnectServerView::setMethod(AuthMethod method)
{
    m_method = method;
    // Needed for calls that do not come from a click, such as the constructor's. button() gives
    // null for an id the group does not have.
    if (QAbstractButton* segment = m_methods->button(int(method)))
        segment->setChecked(true);
    const bool password = method == AuthMethod::password;
    m_usernameRow->setVisible(password);
    m_passwordRow->setVisible(password);
    m_totpRow->setVisible(password);
    m_apiTokenRow->setVisible(!password);
    // Which fields Connect requires depends on the method, so its state is worked out again.
    updateState();
}

void ConnectServerView::followModel()
{
    // Keeps the cursor where it was when the value changed elsewhere.
    for (const auto& [edit, value] :
         {std::pair{m_server, m_model->serverAddress()}, std::pair{m_username, m_model->username()}}) {
        // Typing goes to the model and comes back as a change; writing the same text again would
        // reset the field's cursor and undo history for no gain.
        if (edit->text() == value)
            continue;
        const int cursor = edit->cursorPosition();
        edit->setText(value);
        // Held within the new text: a cursor at 12 in a value now 8 characters long goes to 8.
        edit->setCursorPosition(std::min(cursor, int(value.size())));
    }
    updateState();
}

// The one place that sets the visible page, the progress and the buttons. It derives them afresh
// from the model and the fields, so it can be called at any time after construction and repeated
// calls do no harm.
void ConnectServerView::updateState()
{
    const std::optional<MigrationProgress> migration = m_model->migration();
    switch (page()) {
    case Page::form:
        m_pages->setCurrentWidget(m_formPage);
        break;
    case Page::connecting:
        m_pages->setCurrentWidget(m_connectingPage);
        break;
    case Page::progress:
        m_pages->setCurrentWidget(m_progressPage);
        break;
    }
    if (migration) {
        const QString title = MigrationProgress::title(migration->stage);
        const QString counter = counterText(*migration);
        // One of three items gives 333 of the 1000 steps.
        m_bar->setValue(int(std::lround(fraction(*migration) * barSteps)));
        // Read out as the stage and the count, not as the bar's number.
        m_bar->setAccessibleName(title);
        m_bar->setAccessibleDescription(counter);
        m_stage->setText(title);
        m_counter->setText(counter);
        // Without a total there is nothing to count against, so "0 of 0" is not shown.
        m_counter->setVisible(migration->total >= 1);
    }
    // Cancel and closing the sheet are blocked together, from the moment the copy exists, because
    // cancel() would do nothing then.
    m_cancel->setEnabled(!migration);
    setInteractiveDismissDisabled(migration.has_value());
    m_connect->setEnabled(canSubmit());
}

void ConnectServerView::applyMinimumSize()
{
    // Without appearance settings the sheet keeps its unscaled size. At zoom 1.25 the minimum of
    // 480 by 520 becomes 600 by 650.
    const double zoom = m_context.appearance ? m_context.appearance->interfaceZoom() : 1.0;
    setSheetMinimumSize(QSize(int(std::lround(480 * zoom)), int(std::lround(520 * zoom))));
}
