// The WebEngine browser pane against the simulated camera: the login in the address, Basic and
// Digest, the login prompt when it is missing or refused, and the page source as text.
#include "platform/browserpane.h"

#include "support/card.h"
#include "support/fakecam.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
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

    LoginPrompt prompt()
    {
        return [this](QWidget*, const LoginRequest& request) -> std::optional<Login> {
            realms << request.realm;
            requests << request;
            if (answers.empty()) {
                return std::nullopt;
            }
            Login answer = answers.front();
            answers.pop_front();
            return answer;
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
    EXPECT_TRUE(log.requests[0].storedRefused);
    EXPECT_TRUE(source.contains(u"Index of /sd/"_s));
    EXPECT_EQ(entered.size(), 1);
    EXPECT_EQ(pane.login().password, u"p@ss:w/rd"_s);
    expectPasswordNowhere(pane, source, u"p@ss:w/rd"_s);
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

TEST_P(BrowserPaneTest, CancellingTheLoginShowsTheRefusal)
{
    const QString source = load(u"http://"_s + cam.address() + u"/sd/"_s);
    EXPECT_EQ(log.realms.size(), 1);
    EXPECT_FALSE(source.contains(u"Index of"_s));
}

INSTANTIATE_TEST_SUITE_P(Logins, BrowserPaneTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Digest" : "Basic";
                         });

} // namespace

namespace {

// Answers the modal login dialog once it is open.
void answerDialog(bool accept)
{
    QTimer::singleShot(0, [accept] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(u"user"_s)->setText(u"admin"_s);
        dialog->findChild<QLineEdit*>(u"password"_s)->setText(u"p@ss"_s);
        if (accept) {
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

TEST(LoginDialog, OkGivesWhatWasTypedAndCancelGivesNothing)
{
    answerDialog(true);
    const std::optional<Login> typed =
        askLogin(nullptr, {QUrl(u"http://127.0.0.1:8080/sd"_s), u"cam"_s, {}, false});
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->user, u"admin"_s);
    EXPECT_EQ(typed->password, u"p@ss"_s);
    answerDialog(false);
    EXPECT_FALSE(askLogin(nullptr, {QUrl(u"http://127.0.0.1:8080/sd"_s), u"cam"_s, {}, false}).has_value());
}

TEST(LoginDialog, AfterARefusalTheUserNameIsFilledInAndTheRefusalSaid)
{
    QString user;
    bool refusalSaid = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        user = dialog->findChild<QLineEdit*>(u"user"_s)->text();
        const auto* refused = dialog->findChild<QLabel*>(u"refused"_s);
        refusalSaid = refused != nullptr && refused->text().contains(u"refused the stored login"_s);
        dialog->reject();
    });
    EXPECT_FALSE(askLogin(nullptr, {QUrl(u"http://cam/sd"_s), u"cam"_s, u"viewer"_s, true}).has_value());
    EXPECT_EQ(user, u"viewer"_s);
    EXPECT_TRUE(refusalSaid);
}

} // namespace
