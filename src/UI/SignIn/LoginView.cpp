/*
 * Builds the signed-out screen as one centred column and keeps it in step with its model. Typing
 * in the server and user name fields goes straight to the model, whose `changed` signal leads
 * through `followModel` back to the fields and on to `updateState`, the one place that decides
 * which rows show and which buttons are enabled. The password, code and token are read from their
 * fields only when needed. The submit rule is a pure function over a snapshot, used both to enable
 * the button and to guard the submission. Sizes are worked out apart from that, again at each
 * style or font change.
 */
#include "UI/SignIn/LoginView.h"

#include "Session/SignInError.h"
#include "UI/Common/AuthMethodPicker.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Common/ViewAccessibility.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Lengths in points before the zoom.
constexpr double columnWidth = 430;
constexpr double outerPadding = 32;
constexpr double sectionSpacing = 28;
constexpr double brandSpacing = 12;
constexpr double brandSymbolSize = 68;
constexpr double localSpacing = 8;
constexpr double localPadding = 20;

// Plain text keeps markup in a message from being interpreted, which matters for the retry
// message, since its words come from the session. Only the text colour of the label's palette is
// replaced, taken from the parent at the time of the call.
QLabel* secondaryLabel(const QString& text, TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    TextStyles::apply(label, style);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ViewColors::secondary(parent));
    label->setPalette(palette);
    return label;
}

QLineEdit* field(const QString& objectName, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    return edit;
}

// Keeps the cursor where it was when a value changed elsewhere is shown.
void showValue(QLineEdit* edit, const QString& value)
{
    // This test ends the round trip of a keystroke: the model reports the value just typed, the
    // field already has it, and neither cursor nor undo history is touched.
    if (edit->text() == value)
        return;
    // Has to be read before `setText`, which moves the cursor to the end. With the cursor at 12
    // and a new value of 8 characters it lands at 8.
    const int cursor = edit->cursorPosition();
    edit->setText(value);
    edit->setCursorPosition(std::min(cursor, int(value.size())));
}

// The brand's filled circle with its check mark, in the accent colour.
QPixmap brandSymbol(int side, qreal ratio, const QColor& accent)
{
    // At side 68 and ratio 2 the pixmap holds 136 x 136 pixels, yet once its ratio is set the
    // painter still works in 68 x 68 units, so the drawing below needs only `side`.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined; without this the corners outside the circle could
    // show anything.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(QRectF(0, 0, side, side));
    painter.setPen(QPen(Qt::white, side * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath check;
    // Fractions of the side, with y growing downwards: at 68 the stroke goes from about (19, 35)
    // down to (30, 46) and up to (49, 24).
    check.moveTo(side * 0.28, side * 0.52);
    check.lineTo(side * 0.44, side * 0.67);
    check.lineTo(side * 0.72, side * 0.36);
    painter.drawPath(check);
    return pixmap;
}

} // namespace

// Takes over the model, builds the blocks from top to bottom, then connects them, and only at the
// end reads the model for the first time. `followModel` and `updateState` touch nearly every
// member widget without testing for null, so they must not run before all of them exist.
LoginView::LoginView(std::unique_ptr<SignInModel> model, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
{
    // The window's own background up to every edge.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    m_column = new QWidget(this);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // Centred both ways; the column grows up to its widest and the sides take the rest.
    auto* outer = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    // With 1000 against 1 on each side the column gets nearly all the width until it reaches the
    // maximum set in `applyMetrics`; what is left over then goes evenly to the two stretches.
    middle->addWidget(m_column, 1000);
    middle->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(middle);
    outer->addStretch(1);

    m_columnLayout = new QVBoxLayout(m_column);

    // Brand
    auto* brand = new QWidget(m_column);
    m_brandLayout = new QVBoxLayout(brand);
    m_brandLayout->setContentsMargins(0, 0, 0, 0);
    m_symbol = new QLabel(brand);
    m_symbol->setAlignment(Qt::AlignCenter);
    ViewAccessibility::hide(m_symbol);
    auto* name = new QLabel(brand);
    name->setObjectName(QStringLiteral("login.title"));
    // A fixed text of our own, so the markup for its weight is safe.
    name->setTextFormat(Qt::RichText);
    name->setText(QStringLiteral("<b>%1</b>").arg(tr("Kovra").toHtmlEscaped()));
    name->setAlignment(Qt::AlignCenter);
    TextStyles::apply(name, TextStyle::largeTitle);
    QLabel* tagline = secondaryLabel(tr("A native client for Vikunja."), TextStyle::headline, brand);
    tagline->setAlignment(Qt::AlignCenter);
    m_brandLayout->addWidget(m_symbol);
    m_brandLayout->addWidget(name);
    m_brandLayout->addWidget(tagline);

    // Form
    auto* group = new QFrame(m_column);
    group->setFrameShape(QFrame::StyledPanel);
    m_formLayout = new QFormLayout(group);
    m_formLayout->setRowWrapPolicy(QFormLayout::DontWrapRows);
    m_formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_server = field(QStringLiteral("login.server"), group);
    m_server->setPlaceholderText(serverPlaceholder);
    m_server->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_server->setAccessibleName(tr("Server"));
    m_formLayout->addRow(tr("Server"), m_server);

    // The picker starts at `m_method`, so the member and the chosen segment agree from the
    // beginning. The ids of its button group are the integer values of `AuthMethod`; the click
    // handler and `setMethod` both convert on that basis.
    const AuthMethodPicker picker = AuthMethodPicker::make(group, this, QStringLiteral("login.method"), m_method);
    m_methodPicker = picker.widget;
    m_methods = picker.methods;
    m_formLayout->addRow(tr("Sign in with"), m_methodPicker);

    m_username = field(QStringLiteral("login.username"), group);
    m_username->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_username->setAccessibleName(tr("Username"));
    m_formLayout->addRow(tr("Username"), m_username);

    m_password = field(QStringLiteral("login.password"), group);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                    Qt::ImhNoAutoUppercase);
    m_password->setAccessibleName(tr("Password"));
    m_formLayout->addRow(tr("Password"), m_password);

    m_totp = field(QStringLiteral("login.totp"), group);
    m_totp->setAccessibleName(tr("Two-Factor Code"));
    m_formLayout->addRow(tr("Two-Factor Code"), m_totp);

    m_apiToken = field(QStringLiteral("login.apiToken"), group);
    m_apiToken->setEchoMode(QLineEdit::Password);
    m_apiToken->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                    Qt::ImhNoAutoUppercase);
    m_apiToken->setPlaceholderText(SignInError::apiTokenPrefix + QStringLiteral("…"));
    m_apiToken->setAccessibleName(tr("API Token"));
    m_formLayout->addRow(tr("API Token"), m_apiToken);
    m_tokenHelp = secondaryLabel(tr("Create a token in Vikunja under Settings → API Tokens. It needs at least the "
                                    "Projects and Tasks permissions."),
                                 TextStyle::footnote, group);
    m_tokenHelp->setObjectName(QStringLiteral("login.apiTokenHelp"));
    m_formLayout->addRow(m_tokenHelp);

    m_signIn = new QPushButton(tr("Sign In"), group);
    m_signIn->setObjectName(QStringLiteral("login.signIn"));
    m_signIn->setAccessibleName(tr("Sign In"));
    m_signIn->setDefault(true);
    m_signIn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The spinner is a child of the button and centred inside it. It starts hidden because
    // `updateState` takes its visibility as the record of whether the busy look is already on.
    m_spinner = new BusyIndicator(0, m_signIn);
    m_spinner->hide();
    auto* spinnerLayout = new QHBoxLayout(m_signIn);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_formLayout->addRow(m_signIn);

    // Local workspace
    auto* local = new QWidget(m_column);
    m_localLayout = new QVBoxLayout(local);
    m_useLocal = new QPushButton(tr("Use Kovra Without a Server"), local);
    m_useLocal->setObjectName(QStringLiteral("login.useLocalWorkspace"));
    m_useLocal->setAutoDefault(false);
    m_useLocal->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QLabel* note =
        secondaryLabel(tr("Your tasks stay on this device. You can connect a Vikunja server later to sync them."),
                       TextStyle::footnote, local);
    note->setAlignment(Qt::AlignCenter);
    m_localLayout->addWidget(m_useLocal);
    m_localLayout->addWidget(note);

    // The saved account, held by another window
    m_retry = new QWidget(m_column);
    m_retry->setObjectName(QStringLiteral("login.retry"));
    auto* retryLayout = new QVBoxLayout(m_retry);
    retryLayout->setContentsMargins(0, 0, 0, 0);
    m_retryMessage = secondaryLabel(QString(), TextStyle::body, m_retry);
    m_retryMessage->setObjectName(QStringLiteral("login.retryMessage"));
    m_retryMessage->setAlignment(Qt::AlignCenter);
    m_retryButton = new QPushButton(tr("Try Again"), m_retry);
    m_retryButton->setObjectName(QStringLiteral("login.retryRestore"));
    m_retryButton->setAutoDefault(false);
    retryLayout->addWidget(m_retryMessage);
    retryLayout->addWidget(m_retryButton, 0, Qt::AlignHCenter);

    m_columnLayout->addWidget(brand);
    // The retry block sits above the form. While it is hidden the layout leaves out both the block
    // and its spacing, so no gap remains.
    m_columnLayout->addWidget(m_retry);
    m_columnLayout->addWidget(group);
    m_columnLayout->addWidget(local);

    // Every keystroke of the two shared values goes to the session; the others stay here.
    connect(m_server, &QLineEdit::textEdited, m_model.get(), &SignInModel::enterServerAddress);
    connect(m_username, &QLineEdit::textEdited, m_model.get(), &SignInModel::enterUsername);
    // `textChanged` also reports changes made by code, so the button's state follows those too.
    // The two-factor field is left out because the submit rule does not read it.
    for (QLineEdit* edit : {m_password, m_apiToken})
        connect(edit, &QLineEdit::textChanged, this, &LoginView::updateState);
    // Outside a dialog no default button hears Return: each field passes it on, and only while the button is
    // enabled does it start anything.
    for (QLineEdit* edit : {m_server, m_username, m_password, m_totp, m_apiToken})
        connect(edit, &QLineEdit::returnPressed, this, &LoginView::submit);
    // `idClicked` comes from the user's clicks only, so the `setChecked` inside `setMethod` does
    // not lead back here.
    connect(m_methods, &QButtonGroup::idClicked, this, [this](int id) { setMethod(AuthMethod(id)); });
    connect(m_signIn, &QPushButton::clicked, this, &LoginView::submit);
    connect(m_useLocal, &QPushButton::clicked, this, &LoginView::useLocalWorkspace);
    connect(m_retryButton, &QPushButton::clicked, this, &LoginView::retryRestore);

    connect(m_model.get(), &SignInModel::changed, this, &LoginView::followModel);

    applyMetrics();
    // Fills the fields and sets rows, buttons and the retry block from the model's present state,
    // which may have been reached before this screen was connected to it.
    followModel();
}

// The model, being a member, is destroyed before the child widgets, which go in the base
// destructor. Qt drops the connections of each as it dies, so the order does no harm.
LoginView::~LoginView() = default;

// Spaces alone count as empty for the address, user name and token, but not for the password: user
// name "ann" with password " " passes, user name " " with any password does not.
bool LoginView::canSubmit(const Form& form)
{
    if (form.isAuthenticating || form.serverAddress.trimmed().isEmpty())
        return false;
    if (form.method == AuthMethod::apiToken)
        return !form.apiToken.trimmed().isEmpty();
    return !form.username.trimmed().isEmpty() && !form.password.isEmpty();
}

LoginView::Form LoginView::form() const
{
    // Address and user name come from the model, not from their fields, so the rule judges the
    // values the session will use. The order must match the members of `Form`: the password and
    // token are both strings, and swapping them would still compile.
    return Form{m_model->isAuthenticating(), m_model->serverAddress(), m_model->username(), m_method,
                m_password->text(),          m_apiToken->text()};
}

bool LoginView::canSubmit() const
{
    return canSubmit(form());
}

void LoginView::submit()
{
    // Tested again here because Return in a field arrives even while the button is disabled. This
    // is also what stops a second sign-in while one is running.
    if (!canSubmit())
        return;
    // The screen keeps every value as typed. The code goes along even while its field is hidden.
    if (m_method == AuthMethod::apiToken)
        m_model->signInWithToken(m_apiToken->text());
    else
        m_model->signIn(m_password->text(), m_totp->text());
}

void LoginView::useLocalWorkspace()
{
    if (m_model->isAuthenticating())
        return;
    m_model->useLocalWorkspace();
}

void LoginView::retryRestore()
{
    m_model->retryRestore();
}

// The method is stored before `updateState`, which reads it to choose the rows. Switching clears
// nothing: a password typed earlier is still there when the user switches back.
void LoginView::setMethod(AuthMethod method)
{
    m_method = method;
    if (QAbstractButton* segment = m_methods->button(int(method)))
        segment->setChecked(true);
    updateState();
}

void LoginView::followModel()
{
    // `setText` does not emit `textEdited`, so showing the model's value here is not sent back to
    // the model as if the user had typed it.
    showValue(m_server, m_model->serverAddress());
    showValue(m_username, m_model->username());
    updateState();
}

// Derives the whole visible state from the method, the model and the fields. It can be called at
// any time and as often as needed; repeated calls with the same state change nothing.
void LoginView::updateState()
{
    const bool password = m_method == AuthMethod::password;
    // Hides or shows the row as a whole, so the label goes with its field.
    m_formLayout->setRowVisible(m_username, password);
    m_formLayout->setRowVisible(m_password, password);
    m_formLayout->setRowVisible(m_totp, password && m_model->needsTOTPPasscode());
    m_formLayout->setRowVisible(m_apiToken, !password);
    m_formLayout->setRowVisible(m_tokenHelp, !password);

    const bool busy = m_model->isAuthenticating();
    // `isVisibleTo` asks whether the spinner would show if the button did. `isVisible` would be
    // false as long as the window is not on screen, and this branch would then run again and
    // measure a button without its title.
    if (busy && !m_spinner->isVisibleTo(m_signIn)) {
        // The spinner takes the place of the title in a button of unchanged size.
        m_signIn->setMinimumSize(m_signIn->sizeHint());
        // Only after the size was taken: the hint of an untitled button is smaller.
        m_signIn->setText(QString());
        m_spinner->show();
    } else if (!busy && m_spinner->isVisibleTo(m_signIn)) {
        m_spinner->hide();
        m_signIn->setText(tr("Sign In"));
        // Lifts the size lock, so that the button can shrink again after a change of zoom or font.
        m_signIn->setMinimumSize(0, 0);
    }
    m_signIn->setEnabled(canSubmit());
    m_useLocal->setEnabled(!busy);

    const std::optional<QString> retry = m_model->restoreRetryMessage();
    m_retryMessage->setText(retry.value_or(QString()));
    // Decided by whether there is a message, not by its text: an empty message would still show
    // the block with its button.
    m_retry->setVisible(retry.has_value());
    m_retryButton->setEnabled(!busy);
}

// Lengths depend on the zoom of the enclosing surface, which is 1 while this view stands outside
// one. When a surface takes the view in, it sends a style change to its descendants, and
// `changeEvent` brings the call back here with the right zoom.
void LoginView::applyMetrics()
{
    const auto pt = [this](double points) { return AppScaledSurface::scaled(points, this); };
    const int width = pt(columnWidth);
    // The padding lies inside the column, so it is added to the width: at zoom 1 at most 430 + 2 *
    // 32 = 494, at zoom 1.5 at most 645 + 96 = 741.
    m_column->setMaximumWidth(width + 2 * pt(outerPadding));
    m_column->setMinimumWidth(std::min(width, pt(320)));
    m_columnLayout->setContentsMargins(pt(outerPadding), pt(outerPadding), pt(outerPadding), pt(outerPadding));
    m_columnLayout->setSpacing(pt(sectionSpacing));
    m_brandLayout->setSpacing(pt(brandSpacing));
    m_localLayout->setSpacing(pt(localSpacing));
    m_localLayout->setContentsMargins(pt(localPadding), 0, pt(localPadding), 0);
    const int symbolSide = pt(brandSymbolSize);
    // Drawn anew rather than stretched, so the symbol stays sharp at each zoom, and picks up the
    // current accent colour on the way.
    m_symbol->setPixmap(brandSymbol(symbolSide, devicePixelRatioF(), ViewColors::accent(this)));
    m_symbol->setFixedHeight(symbolSide);
}

void LoginView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        applyMetrics();
    QWidget::changeEvent(event);
}
