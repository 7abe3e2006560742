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
class QWebEnginePage;
class QWebEngineView;

namespace camsd {

// A login for the camera; what the user answered to a login request.
struct Login
{
    QString user;
    QString password;

    bool operator==(const Login&) const = default;
};

class BrowserPane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The login that answers the camera's login challenge; never part of an address, so that no
    // page, error page or history entry shows the password. Empty user and password: none. A
    // different login than before makes the pane forget the one its browser keeps for the camera.
    void setLogin(const Login& login);
    const Login& login() const { return m_login; }

    // Starts loading and returns at once; documentComplete follows when the page has loaded.
    virtual void navigate(const QString& address) = 0;
    // The source of the document last completed, as text; nullopt when there is none.
    virtual std::optional<QString> documentSource() = 0;
    // The HTTP status with which the server refused the document last completed (404, 401, ...);
    // 0 when it served it or gave no status.
    virtual int httpError() const { return 0; }

Q_SIGNALS:
    // Every finished load, an error page's too, once its source is at hand.
    void documentComplete();
    // The user typed a login after the camera refused the pane's: it is the pane's login now.
    void loginEntered(const camsd::Login& login);

protected:
    bool hasLogin() const { return !m_login.user.isEmpty() || !m_login.password.isEmpty(); }
    // The browser's own store of logins answered before; the next page asks with the pane's.
    virtual void forgetLogins() {}
    // A login the pane's own prompt got: the browser holds it already.
    void keepLogin(const Login& login) { m_login = login; }

private:
    Login m_login;
};

// The page source as one text; throws std::runtime_error when the document cannot give it.
QString documentText(BrowserPane& pane);

// What a login request asks: for the user name the dialog starts with, and whether the camera
// has just refused the stored login.
struct LoginRequest
{
    QUrl url;
    QString realm;
    QString user;
    bool storedRefused = false;
};
// What the user answered; nullopt: cancelled.
using LoginPrompt = std::function<std::optional<Login>(QWidget* parent, const LoginRequest& request)>;

// The login dialog: user name and password, OK or Cancel.
std::optional<Login> askLogin(QWidget* parent, const LoginRequest& request);

class WebEnginePane final : public BrowserPane
{
    Q_OBJECT
public:
    explicit WebEnginePane(QWidget* parent = nullptr);

    void navigate(const QString& address) override;
    std::optional<QString> documentSource() override;
    int httpError() const override { return m_httpError; }

    QWebEngineView* view() const { return m_view; }
    void setLoginPrompt(LoginPrompt prompt) { m_prompt = std::move(prompt); }

private:
    void forgetLogins() override;
    void watch(QWebEnginePage* page);
    void loadFinished();
    void authenticate(const QUrl& url, QAuthenticator* authenticator);

    QWebEngineView* m_view;
    LoginPrompt m_prompt = askLogin;
    quint64 m_loads = 0;
    bool m_loginTried = false; // the pane's login answered a challenge of the load in progress
    std::optional<QString> m_source;
    int m_httpError = 0;
};

} // namespace camsd
