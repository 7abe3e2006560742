// End to end with the real browser panes: "Show SD" opens the card, and following a day's link in
// the listing pane, or typing the day's folder as the address, lists that day's recordings from
// the index file the camera serves.
#include "app/fakes.h"

#include "support/card.h"
#include "support/fakecam.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

constexpr int Bound = 60000; // ms; the first page also starts the browser's processes

// Member order matters: card comes before recordings, other and cam, which are built from it, and
// form is destroyed first, so the window goes before the camera and card it reads from.
struct RealWindow
{
    TestCard card;
    // Three recordings on day 20261211; the day tests compare the listed rows with this list in
    // this order.
    QStringList recordings = card.addDay(u"20261211"_s, {100, 200, 300});
    // A second day gives the card root a second day link, so a day's listing must hold only that
    // day's recordings.
    QStringList other = card.addDay(u"20261210"_s, {50});
    FakeCam cam;
    QTemporaryDir home;
    // Not owning: it is taken before the Messages object moves into services, and stays valid
    // while form lives.
    fake::Messages* shown = nullptr;
    std::unique_ptr<MainWindow> form;

    int prompts = 0; // login prompts of the listing pane, each cancelled
    QList<LoginRequest> promptRequests;

    // camArgs follow the credentials the camera demands, e.g. the status fault of the last test.
    explicit RealWindow(const QStringList& camArgs = {})
        : cam(card.root(), QStringList{u"--user"_s, u"admin"_s, u"--password"_s, u"p@ss"_s} + camArgs)
    {
        WindowServices services;
        auto listing = std::make_unique<WebEnginePane>();
        // Every login prompt is counted, its request kept for checks on why it was asked, and then
        // cancelled by answering with no login.
        listing->setLoginPrompt([this](QWidget*, const LoginRequest& request, const LoginAnswer& answer) {
            ++prompts;
            promptRequests << request;
            answer(std::nullopt);
        });
        services.listing = std::move(listing);
        services.live = std::make_unique<WebEnginePane>();
        auto messages = std::make_unique<fake::Messages>();
        shown = messages.get();
        services.messages = std::move(messages);
        services.clock = std::make_unique<SystemClock>();
        services.shell = std::make_unique<fake::Shell>();
        services.folders = ProgramFolders::inOne(home.path());
        form = std::make_unique<MainWindow>(std::move(services));
        form->show();
        // The window's fields hold the camera's credentials, so the panes can answer its challenge
        // without a prompt.
        control<QLineEdit>(*form, "User_AdvEdit").setText(u"admin"_s);
        control<QLineEdit>(*form, "PW_AdvEdit").setText(u"p@ss"_s);
    }

    // Row 0 is not a recording: with three recordings rowCount is 4, and an unlisted card shows
    // rowCount 1.
    QStringList entries() const
    {
        QStringList rows;
        for (int r = 1; r < control<SelectionModel>(*form, "Selection").rowCount(); ++r) {
            rows << control<SelectionModel>(*form, "Selection").text(r);
        }
        return rows;
    }
};

TEST(WebEngineWindow, ShowSdOnADayFolderAddressListsThatDay)
{
    RealWindow w;
    // The address already names the day folder, so Show SD lists that day without a link being
    // followed.
    control<QLineEdit>(*w.form, "IPURL_AdvEdit").setText(w.cam.address() + u"/sd/20261211/"_s);
    control<QPushButton>(*w.form, "Show_AdvGlowButton").click();
    // 4 rows are row 0 plus the three recordings of the day.
    EXPECT_TRUE(QTest::qWaitFor([&] { return control<SelectionModel>(*w.form, "Selection").rowCount() == 4; },
                                Bound));
    EXPECT_EQ(w.entries(), w.recordings);
    EXPECT_TRUE(w.shown->errors.isEmpty()) << w.shown->errors.join(u'\n').toStdString();
    // The pane logged in by answering the camera's challenge: the password is in no address.
    auto* pane = w.form->findChild<WebEnginePane*>(u"WebBrowser1"_s);
    ASSERT_NE(pane, nullptr);
    // The password must appear in neither the pane's address, the address text nor the page
    // source.
    EXPECT_TRUE(pane->view()->url().password().isEmpty());
    EXPECT_FALSE(pane->view()->url().toString().contains(u"p@ss"_s));
    EXPECT_FALSE(pane->documentSource().value_or(QString()).contains(u"p@ss"_s));
}

TEST(WebEngineWindow, ShowCamOnAnUnreachableCameraShowsNoPassword)
{
    RealWindow w;
    // Port 1 on the loopback address has no camera, so the connection fails and the pane still
    // completes one error document.
    control<QLineEdit>(*w.form, "IPURL_AdvEdit").setText(u"http://127.0.0.1:1"_s);
    auto* pane = w.form->findChild<WebEnginePane*>(u"WebBrowser2"_s);
    ASSERT_NE(pane, nullptr);
    QSignalSpy pages(pane, &BrowserPane::documentComplete);
    control<QPushButton>(*w.form, "AdvGlowButton1").click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.size() == 1; }, Bound));
    EXPECT_FALSE(pane->view()->url().toString().contains(u"p@ss"_s));
    EXPECT_FALSE(pane->documentSource().value_or(QString()).contains(u"p@ss"_s));
    EXPECT_FALSE(pane->view()->title().contains(u"p@ss"_s));
}

TEST(WebEngineWindow, ShowSdThenADayLinkListsThatDay)
{
    RealWindow w;
    auto* pane = w.form->findChild<WebEnginePane*>(u"WebBrowser1"_s);
    ASSERT_NE(pane, nullptr);
    QSignalSpy pages(pane, &BrowserPane::documentComplete);
    control<QLineEdit>(*w.form, "IPURL_AdvEdit").setText(w.cam.address());
    control<QPushButton>(*w.form, "Show_AdvGlowButton").click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.size() == 1; }, Bound));
    // Only row 0 after the card root: no day is listed until a day link is followed.
    EXPECT_EQ(control<SelectionModel>(*w.form, "Selection").rowCount(), 1);

    // The day link is clicked inside the page, as a user would, so the listing comes from the
    // pane's own navigation.
    pane->view()->page()->runJavaScript(u"document.querySelector('a[href=\"/sd/20261211/\"]').click()"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return control<SelectionModel>(*w.form, "Selection").rowCount() == 4; },
                                Bound));
    EXPECT_EQ(w.entries(), w.recordings);
    EXPECT_TRUE(w.shown->errors.isEmpty()) << w.shown->errors.join(u'\n').toStdString();
}

// The browser keeps a login it answered with; a password typed into the field must still be the
// one the next page is asked with.
TEST(WebEngineWindow, AChangedPasswordIsTheOneTheNextPageUses)
{
    RealWindow w;
    auto& selection = control<SelectionModel>(*w.form, "Selection");
    auto& password = control<QLineEdit>(*w.form, "PW_AdvEdit");
    control<QLineEdit>(*w.form, "IPURL_AdvEdit").setText(w.cam.address() + u"/sd/20261211/"_s);
    control<QPushButton>(*w.form, "Show_AdvGlowButton").click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selection.rowCount() == 4; }, Bound));

    // The old password is selected and overtyped, and Return in the field starts Show SD.
    password.setFocus();
    password.selectAll();
    QTest::keyClicks(&password, u"wrong"_s);
    QTest::keyClick(&password, Qt::Key_Return); // Show SD
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.prompts > 0; }, Bound))
        << "the page was shown with the login the browser kept";
    // Stored means the login the browser kept was the one refused, which is why the pane prompted.
    EXPECT_EQ(w.promptRequests.front().refused, LoginRequest::Refused::Stored);
    // With the prompt cancelled, no day is listed and only row 0 is left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return selection.rowCount() == 1; }, Bound));
    // Cancelled: the pane says so in the window's words, and where the login goes.
    auto* pane = w.form->findChild<WebEnginePane*>(u"WebBrowser1"_s);
    ASSERT_NE(pane, nullptr);
    const QString page = pane->documentSource().value_or(QString());
    EXPECT_TRUE(page.contains(u"asked for a user name and password"_s)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"\"UserName\" and \"Password\""_s)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"\"Show SD\""_s)) << page.toStdString();
    // The typed password must not be echoed in the pane's page.
    EXPECT_FALSE(page.contains(u"wrong"_s));
}

// A camera that serves its card only as "/sd/": Show SD finds it there.
TEST(WebEngineWindow, ShowSdFindsACardServedOnlyWithASlash)
{
    // The camera answers /sd with 404, so Show SD has to reach the card at /sd/ instead.
    RealWindow w({u"--status"_s, u"/sd=404"_s});
    auto* pane = w.form->findChild<WebEnginePane*>(u"WebBrowser1"_s);
    ASSERT_NE(pane, nullptr);
    QSignalSpy pages(pane, &BrowserPane::documentComplete);
    control<QLineEdit>(*w.form, "IPURL_AdvEdit").setText(w.cam.address());
    control<QPushButton>(*w.form, "Show_AdvGlowButton").click();
    // Two completed documents are waited for: the refused /sd and then /sd/.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.size() == 2; }, Bound));
    EXPECT_EQ(pane->view()->url().path(), u"/sd/"_s);
    // The page that ends the run counts as a success: no HTTP error and no note under the list.
    EXPECT_EQ(pane->httpError(), 0);
    EXPECT_TRUE(pane->documentSource().value_or(QString()).contains(u"/sd/20261211/"_s));
    EXPECT_EQ(w.form->listNote(), QString());
}

} // namespace
