#include "platform/browserpane.h"

#include <QAuthenticator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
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
    connect(view_, &QWebEngineView::loadFinished, this, &BrowserPane::documentComplete);
    connect(view_->page(), &QWebEnginePage::authenticationRequired, this, &WebEnginePane::authenticate);
}

void WebEnginePane::navigate(const QString& address)
{
    lastAddress_ = QUrl(address, QUrl::TolerantMode);
    offered_.clear();
    view_->load(lastAddress_);
}

std::optional<QString> WebEnginePane::documentSource()
{
    // The callback may come after the wait has given up, so it owns what it writes to.
    struct Capture
    {
        bool done = false;
        QString html;
    };
    auto capture = std::make_shared<Capture>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    view_->page()->toHtml([capture, waiting](const QString& html) {
        capture->html = html;
        capture->done = true;
        if (waiting) {
            waiting->quit();
        }
    });
    if (!capture->done) {
        QTimer::singleShot(sourceTimeout_, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!capture->done) {
        return std::nullopt;
    }
    return capture->html;
}

void WebEnginePane::authenticate(const QUrl& url, QAuthenticator* authenticator)
{
    // The browser does not send the login of an address by itself; offer it once, and ask the
    // user when the server refuses it.
    const auto key =
        std::make_pair(url.host() + u':' + QString::number(url.port(80)), authenticator->realm());
    const bool sameServer = url.host() == lastAddress_.host() && url.port(80) == lastAddress_.port(80);
    if (sameServer && !lastAddress_.userName().isEmpty() && !offered_.contains(key)) {
        offered_.insert(key);
        authenticator->setUser(lastAddress_.userName());
        authenticator->setPassword(lastAddress_.password());
        return;
    }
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
