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

QString GetDocumentText(BrowserPane& pane)
{
    std::optional<QString> source = pane.documentSource();
    if (!source) {
        throw std::runtime_error("The page's source could not be read from the browser.");
    }
    return *source;
}

std::optional<Login> askLogin(QWidget* parent, const QUrl& url, const QString& realm)
{
    QDialog dialog(parent);
    dialog.setObjectName(u"LoginDialog"_s);
    dialog.setWindowTitle(QObject::tr("Login"));
    auto* layout = new QVBoxLayout(&dialog);
    const QString server = url.host() + (url.port() > 0 ? u":"_s + QString::number(url.port()) : QString());
    auto* intro = new QLabel(realm.isEmpty() ? QObject::tr("%1 asks for a login.").arg(server)
                                             : QObject::tr("%1 asks for a login (%2).").arg(server, realm));
    intro->setTextFormat(Qt::PlainText);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    auto* user = new QLineEdit;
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
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return Login{user->text(), password->text()};
}

WebEnginePane::WebEnginePane(QWidget* parent) : BrowserPane(parent), view_(new QWebEngineView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    connect(view_, &QWebEngineView::loadFinished, this, &WebEnginePane::loadFinished);
    connect(view_->page(), &QWebEnginePage::authenticationRequired, this, &WebEnginePane::authenticate);
}

void WebEnginePane::navigate(const QString& address)
{
    view_->load(QUrl(address, QUrl::TolerantMode));
}

void WebEnginePane::loadFinished()
{
    // The source is taken as the load completes: the browser cannot deliver it to a handler that
    // waits for it inside a nested event loop.
    const quint64 load = ++loads_;
    QPointer<WebEnginePane> alive(this);
    view_->page()->toHtml([alive, load](const QString& html) {
        WebEnginePane* pane = alive.data();
        if (pane == nullptr || load != pane->loads_) {
            return; // a newer load reports instead
        }
        pane->source_ = html;
        // Queued, so that the handler does not run inside the browser's own notification.
        QMetaObject::invokeMethod(pane, &BrowserPane::documentComplete, Qt::QueuedConnection);
    });
}

std::optional<QString> WebEnginePane::documentSource()
{
    return source_;
}

void WebEnginePane::authenticate(const QUrl& url, QAuthenticator* authenticator)
{
    // The login of the address has been tried already when the browser asks.
    const std::optional<Login> login = prompt_(this, url, authenticator->realm());
    if (!login) {
        // A null authenticator cancels the request; the browser shows the server's refusal.
        *authenticator = QAuthenticator();
        return;
    }
    authenticator->setUser(login->user);
    authenticator->setPassword(login->password);
}

} // namespace camsd
