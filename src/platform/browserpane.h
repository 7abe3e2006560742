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
class QSslCertificate;
class QWebEngineCertificateError;
class QDialog;
class QLabel;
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
    // Where the user sets the login: said on the pane's page after a login prompt was cancelled.
    void setLoginHelp(const QString& text) { m_loginHelp = text; }
    // Asked when a page's certificate cannot be checked; answer(true) loads it all the same. Unset:
    // such a page is refused.
    using CertificateCheck = std::function<void(const QUrl& url, const QSslCertificate& certificate,
                                                std::function<void(bool)> answer)>;
    void setCertificateCheck(CertificateCheck check) { m_certificateCheck = std::move(check); }

    // Starts loading and returns at once; documentComplete follows when the page has loaded.
    virtual void navigate(const QString& address) = 0;
    // The source of the document last completed, as text; nullopt when there is none.
    virtual std::optional<QString> documentSource() = 0;
    // The HTTP status with which the server refused the document last completed (404, 401, ...);
    // 0 when it served it or gave no status.
    virtual int httpError() const { return 0; }
    // A page is loading: its documentComplete is still to come.
    virtual bool loading() const { return false; }
    // The document last completed is a page of the program's own that tells the user what to do
    // (not a camera's page, nor one that stands for its refusal).
    virtual bool showsOwnPage() const { return false; }

Q_SIGNALS:
    // A page from elsewhere than the program itself began to load; a slow camera is seen waited on.
    void loadStarted(const QUrl& url);
    // Every finished load, an error page's too, once its source is at hand.
    void documentComplete();
    // The user typed a login after the camera refused the pane's: it is the pane's login now.
    void loginEntered(const camsd::Login& login);

protected:
    bool hasLogin() const { return !m_login.user.isEmpty() || !m_login.password.isEmpty(); }
    // The browser's own store of logins answered before; the next page asks with the pane's.
    virtual void forgetLogins() {}
    // A login the pane's own prompt got: the browser holds it already.
    void keepLogin(const Login& login)
    {
        m_login = login;
        m_loginTyped = true;
    }
    // The pane's login is the one typed into its prompt, not the window's.
    bool loginTyped() const { return m_loginTyped; }
    const QString& loginHelp() const { return m_loginHelp; }
    const CertificateCheck& certificateCheck() const { return m_certificateCheck; }

private:
    Login m_login;
    bool m_loginTyped = false;
    QString m_loginHelp;
    CertificateCheck m_certificateCheck;
};

// The page source as one text; throws std::runtime_error when the document cannot give it.
QString documentText(BrowserPane& pane);

// What a login request asks: for the user name the dialog starts with, and which login the camera
// has just refused, if any.
struct LoginRequest
{
    enum class Refused {
        None,
        Stored, // the login the window gave the pane
        Typed,  // the one the user typed into the last prompt
    };
    QUrl url;
    QString realm;
    QString user;
    Refused refused = Refused::None;
};
// What the user answered, once they answer; nullopt: cancelled.
using LoginAnswer = std::function<void(const std::optional<Login>& typed)>;
// Asks and returns at once: the answer comes later, never from a loop of the prompt's own.
using LoginPrompt = std::function<void(QWidget* parent, const LoginRequest& request, LoginAnswer answer)>;

// The login dialog, user name and password, OK or Cancel, opened modal to parent's window;
// answer follows once it closes, and the dialog deletes itself. Returns the dialog.
QDialog* askLogin(QWidget* parent, const LoginRequest& request, LoginAnswer answer);

// The page a pane shows instead of the camera's refusal once the user cancelled its login prompt.
QString cancelledLoginPage(const QUrl& url, const QString& help);

class WebEnginePane final : public BrowserPane
{
    Q_OBJECT
public:
    explicit WebEnginePane(QWidget* parent = nullptr);

    void navigate(const QString& address) override;
    std::optional<QString> documentSource() override;
    int httpError() const override { return m_httpError; }
    bool loading() const override { return m_loading; }
    bool showsOwnPage() const override { return m_ownPage; }

    QWebEngineView* view() const { return m_view; }
    void setLoginPrompt(LoginPrompt prompt) { m_prompt = std::move(prompt); }

private:
    // A login asked of the user: the browser wants its answer at once, so the challenge is
    // refused and the page loaded again once the user answers; the refusal is not reported.
    struct Asking
    {
        QUrl page;                  // loaded again with the typed login
        bool refusalLoaded = false; // the refused load has finished
        bool answered = false;
        bool accepted = false; // the user typed a login; the pane holds it
    };

    void forgetLogins() override;
    void watch(QWebEnginePage* page);
    void load(const QUrl& url);
    void loadFinished();
    // Over the page while the next one loads: the browser keeps showing the old one meanwhile.
    void showLoading(const QUrl& url);
    void authenticate(const QUrl& url, QAuthenticator* authenticator);
    void checkCertificate(const QWebEngineCertificateError& error);
    void answered(const std::optional<Login>& typed);
    // Acts on the user's answer once the refused load is done with.
    void settle();

    QWebEngineView* m_view;
    QLabel* m_loadingLabel;
    LoginPrompt m_prompt = [](QWidget* parent, const LoginRequest& request, LoginAnswer answer) {
        askLogin(parent, request, std::move(answer));
    };
    quint64 m_loads = 0;
    bool m_loginTried = false; // the pane's login answered a challenge of the load in progress
    bool m_loading = false;
    QUrl m_loadUrl; // of the page last started
    std::optional<Asking> m_asking;
    bool m_promptOpen = false;  // one prompt at a time answers every challenge
    bool m_refusalPage = false; // the page loading is the pane's own, after a cancelled login
    std::optional<QString> m_source;
    bool m_ownPage = false;
    int m_httpError = 0;
};

} // namespace camsd
