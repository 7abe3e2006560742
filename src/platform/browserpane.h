#pragma once
// The browser panes of the window: the listing pane whose pages become list rows, and the live
// pane. Behind an interface so that tests can set a page's source and report its completion.
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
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
    // The source of the document last completed, as text; nullopt when there is none.
    virtual std::optional<QString> documentSource() = 0;

Q_SIGNALS:
    // Every finished load, an error page's too, once its source is at hand.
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

private:
    void loadFinished();
    void authenticate(const QUrl& url, QAuthenticator* authenticator);

    QWebEngineView* view_;
    LoginPrompt prompt_ = askLogin;
    quint64 loads_ = 0;
    std::optional<QString> source_;
};

} // namespace camsd
