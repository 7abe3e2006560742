#include "platform/browserpane.h"

#include <QAuthenticator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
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
    forgetLogins();
}

QString documentText(BrowserPane& pane)
{
    std::optional<QString> source = pane.documentSource();
    if (!source) {
        throw std::runtime_error("The page's source could not be read from the browser.");
    }
    return *source;
}

std::optional<Login> askLogin(QWidget* parent, const LoginRequest& request)
{
    const QUrl& url = request.url;
    const QString& realm = request.realm;
    QDialog dialog(parent);
    dialog.setObjectName(u"LoginDialog"_s);
    dialog.setWindowTitle(QObject::tr("Login"));
    auto* layout = new QVBoxLayout(&dialog);
    const QString server = url.host() + (url.port() > 0 ? u":"_s + QString::number(url.port()) : QString());
    auto* intro = new QLabel(realm.isEmpty() ? QObject::tr("%1 asks for a login.").arg(server)
                                             : QObject::tr("%1 asks for a login (%2).").arg(server, realm));
    intro->setTextFormat(Qt::PlainText);
    layout->addWidget(intro);
    if (request.storedRefused) {
        auto* refused = new QLabel(QObject::tr("The camera refused the stored login."));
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
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (!request.user.isEmpty()) {
        password->setFocus();
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return Login{user->text(), password->text()};
}

WebEnginePane::WebEnginePane(QWidget* parent) : BrowserPane(parent), m_view(new QWebEngineView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &QWebEngineView::loadFinished, this, &WebEnginePane::loadFinished);
    watch(m_view->page());
}

void WebEnginePane::watch(QWebEnginePage* page)
{
    connect(page, &QWebEnginePage::authenticationRequired, this, &WebEnginePane::authenticate);
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_httpError = 0;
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
    m_loginTried = false;
    m_view->load(QUrl(address, QUrl::TolerantMode));
}

void WebEnginePane::loadFinished()
{
    // The source is taken as the load completes: the browser cannot deliver it to a handler that
    // waits for it inside a nested event loop.
    const quint64 load = ++m_loads;
    // A later challenge (another page, another realm) tries the pane's login first again.
    m_loginTried = false;
    QPointer<WebEnginePane> alive(this);
    m_view->page()->toHtml([alive, load](const QString& html) {
        WebEnginePane* pane = alive.data();
        if (pane == nullptr || load != pane->m_loads) {
            return; // a newer load reports instead
        }
        pane->m_source = html;
        // Queued, so that the handler does not run inside the browser's own notification.
        QMetaObject::invokeMethod(pane, &BrowserPane::documentComplete, Qt::QueuedConnection);
    });
}

std::optional<QString> WebEnginePane::documentSource()
{
    return m_source;
}

void WebEnginePane::authenticate(const QUrl& url, QAuthenticator* authenticator)
{
    if (hasLogin() && !m_loginTried) {
        m_loginTried = true;
        authenticator->setUser(login().user);
        authenticator->setPassword(login().password);
        return;
    }
    // Asked again within one load: the camera refused the login just given.
    const std::optional<Login> typed =
        m_prompt(this, {url, authenticator->realm(), login().user, hasLogin() && m_loginTried});
    if (!typed) {
        // A null authenticator cancels the request; the browser shows the server's refusal.
        *authenticator = QAuthenticator();
        return;
    }
    keepLogin(*typed);
    m_loginTried = true;
    authenticator->setUser(typed->user);
    authenticator->setPassword(typed->password);
    Q_EMIT loginEntered(*typed);
}

} // namespace camsd
