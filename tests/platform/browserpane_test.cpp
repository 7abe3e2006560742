// The WebEngine browser pane against the simulated camera: the login in the address, Basic and
// Digest, the login prompt when it is missing or refused, and the page source as text.
#include "platform/browserpane.h"

#include "platform/ownpage.h"
#include "support/card.h"
#include "support/fakecam.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <deque>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

constexpr int LoadBound = 60000; // ms; the first page also starts the browser's processes

struct PromptLog
{
    QStringList realms;
    QList<LoginRequest> requests;
    std::deque<Login> answers; // none left: the user cancels

    // Answers before it returns, the earliest a prompt can.
    LoginPrompt prompt()
    {
        return [this](QWidget*, const LoginRequest& request, const LoginAnswer& answer) {
            realms << request.realm;
            requests << request;
            if (answers.empty()) {
                answer(std::nullopt);
                return;
            }
            const Login typed = answers.front();
            answers.pop_front();
            answer(typed);
        };
    }
};

class BrowserPaneTest : public ::testing::TestWithParam<bool> // Digest or Basic
{
protected:
    TestCard card;
    QStringList recordings = card.addDay(u"20261211"_s, {10});
    QStringList extra() const
    {
        QStringList args{u"--user"_s, u"admin"_s, u"--password"_s, u"p@ss:w/rd"_s};
        if (GetParam()) {
            args << u"--digest"_s;
        }
        return args;
    }
    FakeCam cam{card.root(), extra()};
    WebEnginePane pane;
    PromptLog log;

    void SetUp() override
    {
        pane.setLoginPrompt(log.prompt());
        pane.resize(600, 400);
        pane.show();
    }
    // Navigates and waits for the completion; the page's source then.
    QString load(const QString& address)
    {
        QSignalSpy complete(&pane, &BrowserPane::documentComplete);
        pane.navigate(address);
        EXPECT_TRUE(complete.wait(LoadBound)) << address.toStdString();
        return documentText(pane);
    }
};

// The password is in no address and no page: the challenge is answered from the pane's login.
void expectPasswordNowhere(WebEnginePane& pane, const QString& source, const QString& password)
{
    EXPECT_FALSE(source.contains(password)) << source.toStdString();
    EXPECT_FALSE(pane.view()->url().toString().contains(password))
        << pane.view()->url().toString().toStdString();
    EXPECT_FALSE(pane.view()->url().toString(QUrl::FullyEncoded).contains(u"rd@"_s));
    EXPECT_TRUE(pane.view()->url().password().isEmpty());
    for (const QWebEngineHistoryItem& item : pane.view()->history()->items()) {
        EXPECT_FALSE(item.url().toString().contains(password)) << item.url().toString().toStdString();
        EXPECT_TRUE(item.url().password().isEmpty());
    }
    EXPECT_FALSE(pane.view()->title().contains(password));
}

TEST_P(BrowserPaneTest, ThePanesLoginAnswersTheChallengeAndNeverShows)
{
    pane.setLogin({u"admin"_s, u"p@ss:w/rd"_s});
    const QString source = load(u"http://"_s + cam.address() + u"/sd/20261211/"_s);
    EXPECT_TRUE(source.contains(u"Index of /sd/20261211/"_s)) << source.toStdString();
    EXPECT_TRUE(source.contains(u"href=\"/sd/20261211/recdata.db\""_s));
    EXPECT_TRUE(log.realms.isEmpty());
    expectPasswordNowhere(pane, source, u"p@ss:w/rd"_s);
}

TEST_P(BrowserPaneTest, ARefusedLoginAsksTheUserWithTheNameFilledInAndKeepsWhatWasTyped)
{
    pane.setLogin({u"admin"_s, u"wrong"_s});
    log.answers.push_back(Login{u"admin"_s, u"p@ss:w/rd"_s});
    QSignalSpy entered(&pane, &BrowserPane::loginEntered);
    const QString source = load(u"http://"_s + cam.address() + u"/sd/"_s);
    ASSERT_EQ(log.requests.size(), 1);
    EXPECT_EQ(log.requests[0].user, u"admin"_s);
    EXPECT_EQ(log.requests[0].refused, LoginRequest::Refused::Stored);
    EXPECT_TRUE(source.contains(u"Index of /sd/"_s));
    EXPECT_EQ(entered.size(), 1);
    EXPECT_EQ(pane.login().password, u"p@ss:w/rd"_s);
    expectPasswordNowhere(pane, source, u"p@ss:w/rd"_s);
}

// A camera that takes its time: the browser keeps the page before on show, so the pane says what
// it loads (without the login) until the page is there. Its own pages show at once, unsaid.
TEST(BrowserPaneLoading, APageOnItsWayIsSaidOverThePaneUntilItLoads)
{
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    WebEnginePane pane;
    pane.resize(600, 400);
    pane.show();
    QSignalSpy started(&pane, &BrowserPane::loadStarted);
    pane.navigate(u"http://admin:secret@127.0.0.1:%1/sd/"_s.arg(silent.serverPort()));
    ASSERT_TRUE(started.wait(LoadBound));
    const auto* label = pane.findChild<QLabel*>(u"Loading"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(pane.loading());
    EXPECT_EQ(label->text(), u"Loading http://127.0.0.1:%1/sd/ ..."_s.arg(silent.serverPort()));

    QSignalSpy complete(&pane, &BrowserPane::documentComplete);
    pane.navigate(ownPageAddress(ownPageHtml(u"Own"_s, {})));
    ASSERT_TRUE(complete.wait(LoadBound));
    EXPECT_FALSE(label->isVisible());
    EXPECT_FALSE(pane.loading());
    EXPECT_TRUE(pane.showsOwnPage());
    EXPECT_EQ(started.size(), 1);
}

// An unreachable camera's error page names the address: it holds no login.
TEST(BrowserPaneErrorPage, AnUnreachableCameraShowsNoPassword)
{
    WebEnginePane pane;
    pane.setLogin({u"admin"_s, u"Secret-Pw-123"_s});
    pane.resize(600, 400);
    pane.show();
    QSignalSpy complete(&pane, &BrowserPane::documentComplete);
    pane.navigate(u"http://127.0.0.1:1/sd"_s);
    ASSERT_TRUE(complete.wait(LoadBound));
    expectPasswordNowhere(pane, documentText(pane), u"Secret-Pw-123"_s);
}

// A camera's own certificate, which nothing vouches for: the pane asks its check, loads the page only
// when the check trusts it, and shows the browser's refusal otherwise. The camera is python's
// HTTPS server on a certificate openssl makes here.
TEST(BrowserPaneCertificate, ACertificateNothingVouchesForLoadsOnlyWhenTheCheckTrustsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                                 u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"2"_s,
                                 u"-subj"_s, u"/CN=camsd-test"_s, u"-keyout"_s, dir.filePath(u"key.pem"_s),
                                 u"-out"_s, dir.filePath(u"cert.pem"_s)});
    if (!openssl.waitForFinished(LoadBound) || openssl.exitCode() != 0) {
        GTEST_SKIP() << "no openssl to make a certificate (scripts/install adds it)";
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"www"_s));
    QFile page(dir.filePath(u"www/index.html"_s));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>the camera's page</body></html>\n");
    page.close();
    QProcess server;
    server.setWorkingDirectory(dir.filePath(u"www"_s));
    server.start(u"python3"_s, {u"-c"_s,
                                u"import http.server, ssl, sys\n"
                                u"c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                                u"c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
                                u"s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), "
                                u"http.server.SimpleHTTPRequestHandler)\n"
                                u"s.socket = c.wrap_socket(s.socket, server_side=True)\n"
                                u"print(s.server_address[1], flush=True)\n"
                                u"s.serve_forever()\n"_s,
                                dir.filePath(u"cert.pem"_s), dir.filePath(u"key.pem"_s)});
    ASSERT_TRUE(server.waitForReadyRead(LoadBound)) << "python's HTTPS server did not start";
    const QString address = u"https://127.0.0.1:%1/"_s.arg(QString::fromLatin1(server.readLine().trimmed()));
    const QSslCertificate made = QSslCertificate::fromPath(dir.filePath(u"cert.pem"_s)).value(0);

    WebEnginePane pane;
    pane.resize(600, 400);
    pane.show();
    QList<QSslCertificate> asked;
    bool trust = false;
    pane.setCertificateCheck(
        [&](const QUrl& url, const QSslCertificate& certificate, const std::function<void(bool)>& answer) {
            EXPECT_EQ(url.port(), QUrl(address).port());
            asked.append(certificate);
            // Later, as a person answers.
            QTimer::singleShot(0, &pane, [answer, trust] { answer(trust); });
        });
    const auto load = [&] {
        QSignalSpy complete(&pane, &BrowserPane::documentComplete);
        pane.navigate(address);
        EXPECT_TRUE(complete.wait(LoadBound));
        return documentText(pane);
    };
    EXPECT_FALSE(load().contains(u"the camera's page"_s));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front(), made);
    trust = true;
    EXPECT_TRUE(load().contains(u"the camera's page"_s));
    EXPECT_EQ(asked.size(), 2);
    server.kill();
    server.waitForFinished();
}

// Not the camera's bare "401": what happened, and where the login is set, as the window says it.
TEST_P(BrowserPaneTest, CancellingTheLoginShowsAPageOfTheProgramsOwn)
{
    pane.setLoginHelp(u"Type the login into the fields <UserName> & <Password>."_s);
    QSignalSpy complete(&pane, &BrowserPane::documentComplete);
    const QString source = load(u"http://"_s + cam.address() + u"/sd/"_s);
    EXPECT_EQ(log.realms.size(), 1);
    EXPECT_FALSE(source.contains(u"Index of"_s));
    EXPECT_TRUE(source.contains(u"asked for a user name and password"_s)) << source.toStdString();
    EXPECT_TRUE(source.contains(u"The camera at "_s + cam.address() + u" asked"_s)) << source.toStdString();
    EXPECT_TRUE(source.contains(u"fields &lt;UserName&gt; &amp; &lt;Password&gt;."_s))
        << source.toStdString();
    EXPECT_FALSE(source.contains(u"<a "_s)) << "a link the listing would take for a day";
    EXPECT_EQ(pane.httpError(), 401);
    // The camera's refusal came first and was not reported: the page reported is the pane's own.
    EXPECT_EQ(complete.size(), 1);

    // The next page starts afresh: the login, when given, answers it.
    log.answers.push_back(Login{u"admin"_s, u"p@ss:w/rd"_s});
    EXPECT_TRUE(
        load(u"http://"_s + cam.address() + u"/sd/20261211/"_s).contains(u"Index of /sd/20261211/"_s));
    EXPECT_EQ(pane.httpError(), 0);
}

// The real dialog: the pane asks and returns to the event loop; nothing is reported until the user
// answers, and the page then loads with what was typed.
TEST_P(BrowserPaneTest, TheLoginDialogAnswersLaterWithNoLoopOfItsOwn)
{
    WebEnginePane real;
    real.resize(600, 400);
    real.show();
    QSignalSpy complete(&real, &BrowserPane::documentComplete);
    QSignalSpy entered(&real, &BrowserPane::loginEntered);
    QSignalSpy loads(real.view(), &QWebEngineView::loadFinished);
    real.navigate(u"http://"_s + cam.address() + u"/sd/20261211/"_s);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = real.findChild<QDialog*>(u"LoginDialog"_s);
            return dialog != nullptr && dialog->isVisible();
        },
        LoadBound));
    EXPECT_TRUE(dialog->isModal());
    // The refusal loads behind the dialog, which still waits; it is not reported (else it would
    // be the page reported below).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loads.isEmpty(); }, LoadBound));
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QLineEdit*>(u"user"_s)->setText(u"admin"_s);
    dialog->findChild<QLineEdit*>(u"password"_s)->setText(u"p@ss:w/rd"_s);
    dialog->accept();
    ASSERT_TRUE(complete.wait(LoadBound));
    EXPECT_TRUE(documentText(real).contains(u"Index of /sd/20261211/"_s)) << documentText(real).toStdString();
    EXPECT_EQ(entered.size(), 1);
    EXPECT_EQ(real.login(), (Login{u"admin"_s, u"p@ss:w/rd"_s}));
    expectPasswordNowhere(real, documentText(real), u"p@ss:w/rd"_s);
}

// A login typed wrong is asked for again, as refused, until the user cancels.
TEST_P(BrowserPaneTest, ATypedLoginTheCameraRefusesIsAskedForAgain)
{
    log.answers.push_back(Login{u"admin"_s, u"wrong"_s});
    const QString source = load(u"http://"_s + cam.address() + u"/sd/"_s);
    ASSERT_EQ(log.requests.size(), 2);
    EXPECT_EQ(log.requests[0].refused, LoginRequest::Refused::None);
    EXPECT_EQ(log.requests[1].refused, LoginRequest::Refused::Typed)
        << "not the stored one: the one just typed";
    EXPECT_EQ(log.requests[1].user, u"admin"_s);
    EXPECT_TRUE(source.contains(u"asked for a user name and password"_s)) << source.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Logins, BrowserPaneTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Digest" : "Basic";
                         });

} // namespace

namespace {

TEST(LoginDialog, OkGivesWhatWasTypedAndCancelGivesNothing)
{
    struct Case
    {
        bool accept;
        std::optional<Login> answer;
    };
    for (const Case& c : {Case{true, Login{u"admin"_s, u"p@ss"_s}}, Case{false, std::nullopt}}) {
        std::optional<std::optional<Login>> answered;
        QDialog* dialog = askLogin(
            nullptr, {QUrl(u"http://127.0.0.1:8080/sd"_s), u"cam"_s, {}, LoginRequest::Refused::None},
            [&](const std::optional<Login>& typed) { answered = typed; });
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(answered.has_value()) << "answered before the user did";
        QPointer<QDialog> alive(dialog);
        dialog->findChild<QLineEdit*>(u"user"_s)->setText(u"admin"_s);
        dialog->findChild<QLineEdit*>(u"password"_s)->setText(u"p@ss"_s);
        c.accept ? dialog->accept() : dialog->reject();
        ASSERT_TRUE(answered.has_value());
        EXPECT_EQ(*answered, c.answer);
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); })) << "the dialog is left behind";
    }
}

TEST(LoginDialog, AfterARefusalTheUserNameIsFilledInAndTheRefusalSaid)
{
    const std::pair<LoginRequest::Refused, QString> cases[] = {
        {LoginRequest::Refused::Stored, u"The camera refused the stored login."_s},
        {LoginRequest::Refused::Typed, u"The camera refused the login you typed."_s},
    };
    for (const auto& [which, said] : cases) {
        std::optional<std::optional<Login>> answered;
        QDialog* dialog = askLogin(nullptr, {QUrl(u"http://cam/sd"_s), u"cam"_s, u"viewer"_s, which},
                                   [&](const std::optional<Login>& typed) { answered = typed; });
        EXPECT_EQ(dialog->findChild<QLineEdit*>(u"user"_s)->text(), u"viewer"_s);
        const auto* refused = dialog->findChild<QLabel*>(u"refused"_s);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->text(), said);
        // Closed by the window manager: an answer all the same.
        dialog->close();
        ASSERT_TRUE(answered.has_value());
        EXPECT_FALSE(answered->has_value());
    }
}

} // namespace
