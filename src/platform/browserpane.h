#pragma once
// The browser panes of the window: the listing pane whose pages become list rows, and the live
// pane. Behind an interface so that tests can set a page's source and report its completion.
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <utility>

class QAuthenticator;
class QLineEdit;
class QWebEngineView;

namespace camsd {

class BrowserPane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Starts loading and returns at once; documentComplete follows when the page has loaded.
    virtual void navigate(const QString& address) = 0;
    // The loaded document's source as text; nullopt when the document cannot give it. May run
    // the event loop while it waits for the document.
    virtual std::optional<QString> documentSource() = 0;

Q_SIGNALS:
    // Every finished load, an error page's too.
    void documentComplete();
};

// The page source as one text; throws std::runtime_error when the document cannot give it.
QString GetDocumentText(BrowserPane& pane);

// What the user answered to a login request; nullopt: cancelled.
struct Login
{
    QString user;
    QString password;
};
using LoginPrompt =
    std::function<std::optional<Login>(QWidget* parent, const QUrl& url, const QString& realm)>;

// The login dialog: user name and password, OK or Cancel.
std::optional<Login> askLogin(QWidget* parent, const QUrl& url, const QString& realm);

class WebEnginePane final : public BrowserPane
{
    Q_OBJECT
public:
    explicit WebEnginePane(QWidget* parent = nullptr);

    void navigate(const QString& address) override;
    std::optional<QString> documentSource() override;

    QWebEngineView* view() const { return view_; }
    void setLoginPrompt(LoginPrompt prompt) { prompt_ = std::move(prompt); }
    void setSourceTimeout(std::chrono::milliseconds limit) { sourceTimeout_ = limit; }

private:
    void authenticate(const QUrl& url, QAuthenticator* authenticator);

    QWebEngineView* view_;
    LoginPrompt prompt_ = askLogin;
    std::chrono::milliseconds sourceTimeout_{30000};
    // The login of the address last navigated to, offered once per server and realm; asked
    // again, the user decides.
    QUrl lastAddress_;
    std::set<std::pair<QString, QString>> offered_;
};

} // namespace camsd
