#include "platform/browserpane.h"

#include "platform/ownpage.h"

#include <QAuthenticator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSslCertificate>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace camsd {

void BrowserPane::setLogin(const Login& login)
{
    if (login == m_login) {
        return;
    }
    m_login = login;
    m_loginTyped = false;
    forgetLogins();
}

namespace {

// The camera as a login dialog or page names it: its host, and its port when the address gives one.
QString serverOf(const QUrl& url)
{
    return url.host() + (url.port() > 0 ? u":"_s + QString::number(url.port()) : QString());
}

} // namespace

QString documentText(BrowserPane& pane)
{
    std::optional<QString> source = pane.documentSource();
    if (!source) {
        throw std::runtime_error("The page's source could not be read from the browser.");
    }
    return *source;
}

QDialog* askLogin(QWidget* parent, const LoginRequest& request, LoginAnswer answer)
{
    const QUrl& url = request.url;
    const QString& realm = request.realm;
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(u"LoginDialog"_s);
    dialog->setWindowTitle(QObject::tr("Login"));
    auto* layout = new QVBoxLayout(dialog);
    auto* intro =
        new QLabel(realm.isEmpty() ? QObject::tr("%1 asks for a login.").arg(serverOf(url))
                                   : QObject::tr("%1 asks for a login (%2).").arg(serverOf(url), realm));
    intro->setTextFormat(Qt::PlainText);
    layout->addWidget(intro);
    if (request.refused != LoginRequest::Refused::None) {
        // Not "the stored login" when it was the one just typed: the user would look in the wrong place.
        auto* refused = new QLabel(request.refused == LoginRequest::Refused::Typed
                                       ? QObject::tr("The camera refused the login you typed.")
                                       : QObject::tr("The camera refused the stored login."));
        refused->setObjectName(u"refused"_s);
        layout->addWidget(refused);
    }
    auto* form = new QFormLayout;
    auto* user = new QLineEdit(request.user);
    user->setObjectName(u"user"_s);
    auto* password = new QLineEdit;
    password->setObjectName(u"password"_s);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QObject::tr("User name"), user);
    form->addRow(QObject::tr("Password"), password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (!request.user.isEmpty()) {
        password->setFocus();
    }
    // Closing the dialog rejects it too: every prompt that is shown gets its answer.
    QObject::connect(
        dialog, &QDialog::finished, dialog, [user, password, answer = std::move(answer)](int result) {
            answer(result == QDialog::Accepted ? std::optional(Login{user->text(), password->text()})
                                               : std::nullopt);
        });
    dialog->open();
    return dialog;
}

QString cancelledLoginPage(const QUrl& url, const QString& help)
{
    const QString asked = QObject::tr("The camera at %1 asked for a user name and password. The login was "
                                      "cancelled, so the camera showed nothing.")
                              .arg(serverOf(url));
    const QString how = help.isEmpty()
                            ? QObject::tr("Set the camera's user name and password in the window's "
                                          "options, then show the page again.")
                            : help;
    return ownPageHtml(QObject::tr("Login cancelled"), {{asked}, {how}});
}

WebEnginePane::WebEnginePane(QWidget* parent)
    : BrowserPane(parent), m_view(new QWebEngineView(this)), m_loadingLabel(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_loadingLabel->setObjectName(u"Loading"_s);
    m_loadingLabel->setTextFormat(Qt::PlainText);
    m_loadingLabel->setAutoFillBackground(true);
    m_loadingLabel->setMargin(4);
    m_loadingLabel->hide();
    connect(m_view, &QWebEngineView::loadFinished, this, &WebEnginePane::loadFinished);
    watch(m_view->page());
}

void WebEnginePane::watch(QWebEnginePage* page)
{
    connect(page, &QWebEnginePage::authenticationRequired, this, &WebEnginePane::authenticate);
    connect(page, &QWebEnginePage::certificateError, this, &WebEnginePane::checkCertificate);
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_loading = true;
            m_loadUrl = info.url();
            m_httpError = 0;
            showLoading(info.url());
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                   info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            m_httpError = info.errorCode();
        }
    });
}

void WebEnginePane::forgetLogins()
{
    // The browser answers a camera it logged in to with the login it kept, without asking: only a
    // profile of its own, with an empty store, makes it ask again.
    auto* profile = new QWebEngineProfile(this);
    auto* page = new QWebEnginePage(profile, this);
    watch(page);
    QWebEnginePage* old = m_view->page();
    const bool ours = old != nullptr && old->parent() == this;
    m_view->setPage(page);
    // A page goes before its profile; the view's first page is the view's to delete.
    if (ours) {
        QWebEngineProfile* oldProfile = old->profile();
        delete old;
        oldProfile->deleteLater();
    }
}

void WebEnginePane::navigate(const QString& address)
{
    // A prompt still open answers for this page only if this page asks too.
    m_asking.reset();
    m_refusalPage = false;
    load(QUrl(address, QUrl::TolerantMode));
}

void WebEnginePane::load(const QUrl& url)
{
    m_loginTried = false;
    m_view->load(url);
}

void WebEnginePane::showLoading(const QUrl& url)
{
    // The program's own pages show at once.
    if (url.scheme() == u"data"_s) {
        return;
    }
    m_loadingLabel->setText(tr("Loading %1 ...").arg(url.toDisplayString(QUrl::RemoveUserInfo)));
    m_loadingLabel->adjustSize();
    m_loadingLabel->raise();
    m_loadingLabel->show();
    Q_EMIT loadStarted(url);
}

void WebEnginePane::loadFinished()
{
    m_loading = false;
    m_loadingLabel->hide();
    // The source is taken as the load completes: the browser cannot deliver it to a handler that
    // waits for it inside a nested event loop.
    const quint64 load = ++m_loads;
    // A later challenge (another page, another realm) tries the pane's login first again.
    m_loginTried = false;
    if (m_asking) {
        // The camera's refusal: what shows instead is the answer's.
        m_asking->refusalLoaded = true;
        QMetaObject::invokeMethod(this, &WebEnginePane::settle, Qt::QueuedConnection);
        return;
    }
    const bool refusal = std::exchange(m_refusalPage, false);
    if (refusal) {
        m_httpError = 401; // the page stands for the camera's refusal
    }
    const bool ownPage = !refusal && m_view->url().scheme() == u"data"_s;
    QPointer<WebEnginePane> alive(this);
    m_view->page()->toHtml([alive, load, ownPage](const QString& html) {
        WebEnginePane* pane = alive.data();
        if (pane == nullptr || load != pane->m_loads) {
            return; // a newer load reports instead
        }
        pane->m_source = html;
        pane->m_ownPage = ownPage;
        // Queued, so that the handler does not run inside the browser's own notification.
        QMetaObject::invokeMethod(pane, &BrowserPane::documentComplete, Qt::QueuedConnection);
    });
}

std::optional<QString> WebEnginePane::documentSource()
{
    return m_source;
}

void WebEnginePane::checkCertificate(const QWebEngineCertificateError& error)
{
    const QList<QSslCertificate> chain = error.certificateChain();
    if (!certificateCheck() || chain.isEmpty() || !error.isOverridable()) {
        return; // refused, with the browser's own error page
    }
    // The browser waits for the answer, which comes later: the error is shared by its copies.
    QWebEngineCertificateError pending = error;
    pending.defer();
    certificateCheck()(error.url(), chain.constFirst(), [pending](bool accept) mutable {
        if (accept) {
            pending.acceptCertificate();
        } else {
            pending.rejectCertificate();
        }
    });
}

void WebEnginePane::authenticate(const QUrl& url, QAuthenticator* authenticator)
{
    if (hasLogin() && !m_loginTried) {
        m_loginTried = true;
        authenticator->setUser(login().user);
        authenticator->setPassword(login().password);
        return;
    }
    // Asked again within one load: the camera refused the login just given. The browser wants an
    // answer before this returns, and the user's comes later: the challenge is refused now (a null
    // authenticator cancels it) and the page loaded again with what the user types.
    using Refused = LoginRequest::Refused;
    const Refused refused = !hasLogin() || !m_loginTried ? Refused::None
                            : loginTyped()               ? Refused::Typed
                                                         : Refused::Stored;
    const LoginRequest request{url, authenticator->realm(), login().user, refused};
    *authenticator = QAuthenticator();
    m_asking = Asking{m_loadUrl.isEmpty() ? url : m_loadUrl, !m_loading, false, false};
    if (std::exchange(m_promptOpen, true)) {
        return; // the prompt that is open answers for this page too
    }
    QPointer<WebEnginePane> alive(this);
    m_prompt(this, request, [alive](const std::optional<Login>& typed) {
        // Queued: a prompt may answer before it returns, and the browser's notification
        // must be over before the page loads again.
        if (WebEnginePane* pane = alive.data()) {
            QMetaObject::invokeMethod(
                pane, [pane, typed] { pane->answered(typed); }, Qt::QueuedConnection);
        }
    });
}

void WebEnginePane::answered(const std::optional<Login>& typed)
{
    m_promptOpen = false;
    if (typed) {
        keepLogin(*typed);
        Q_EMIT loginEntered(*typed);
    }
    if (m_asking) {
        m_asking->answered = true;
        m_asking->accepted = typed.has_value();
        settle();
    }
}

void WebEnginePane::settle()
{
    if (!m_asking || !m_asking->answered || !m_asking->refusalLoaded) {
        return;
    }
    const QUrl page = m_asking->page;
    const bool accepted = m_asking->accepted;
    m_asking.reset();
    if (accepted) {
        load(page);
        return;
    }
    // Not the camera's bare refusal: what happened, and where the login is set.
    m_refusalPage = true;
    m_view->setHtml(cancelledLoginPage(page, loginHelp()));
}

} // namespace camsd
