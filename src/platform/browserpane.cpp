#include "platform/browserpane.h"

#include <QAuthenticator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace camsd {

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
    connect(m_view->page(), &QWebEnginePage::authenticationRequired, this, &WebEnginePane::authenticate);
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
    setLogin(*typed);
    m_loginTried = true;
    authenticator->setUser(typed->user);
    authenticator->setPassword(typed->password);
    Q_EMIT loginEntered(*typed);
}

} // namespace camsd
