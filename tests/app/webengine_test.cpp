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

struct RealWindow
{
    TestCard card;
    QStringList recordings = card.addDay(u"20261211"_s, {100, 200, 300});
    QStringList other = card.addDay(u"20261210"_s, {50});
    FakeCam cam{card.root(), {u"--user"_s, u"admin"_s, u"--password"_s, u"p@ss"_s}};
    QTemporaryDir home;
    fake::Messages* shown = nullptr;
    std::unique_ptr<MainWindow> form;

    RealWindow()
    {
        WindowServices services;
        services.listing = std::make_unique<WebEnginePane>();
        services.live = std::make_unique<WebEnginePane>();
        auto messages = std::make_unique<fake::Messages>();
        shown = messages.get();
        services.messages = std::move(messages);
        services.clock = std::make_unique<SystemClock>();
        services.programFolder = home.path();
        form = std::make_unique<MainWindow>(std::move(services));
        form->show();
        form->m_userField->setText(u"admin"_s);
        form->m_passwordField->setText(u"p@ss"_s);
    }

    QStringList entries() const
    {
        QStringList rows;
        for (int r = 1; r < form->m_selection->rowCount(); ++r) {
            rows << form->m_selection->text(r);
        }
        return rows;
    }
};

TEST(WebEngineWindow, ShowSdOnADayFolderAddressListsThatDay)
{
    RealWindow w;
    w.form->m_addressField->setText(w.cam.address() + u"/sd/20261211/"_s);
    w.form->m_showCardButton->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->m_selection->rowCount() == 4; }, Bound));
    EXPECT_EQ(w.entries(), w.recordings);
    EXPECT_TRUE(w.shown->errors.isEmpty()) << w.shown->errors.join(u'\n').toStdString();
    // The pane logged in by answering the camera's challenge: the password is in no address.
    auto* pane = qobject_cast<WebEnginePane*>(w.form->m_listingPane);
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(w.form->m_cameraAddress.contains(u"p@ss"_s));
    EXPECT_TRUE(pane->view()->url().password().isEmpty());
    EXPECT_FALSE(pane->view()->url().toString().contains(u"p@ss"_s));
    EXPECT_FALSE(pane->documentSource().value_or(QString()).contains(u"p@ss"_s));
}

TEST(WebEngineWindow, ShowCamOnAnUnreachableCameraShowsNoPassword)
{
    RealWindow w;
    w.form->m_addressField->setText(u"http://127.0.0.1:1"_s);
    auto* pane = qobject_cast<WebEnginePane*>(w.form->m_livePane);
    ASSERT_NE(pane, nullptr);
    QSignalSpy pages(pane, &BrowserPane::documentComplete);
    w.form->m_showCameraButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.size() == 1; }, Bound));
    EXPECT_FALSE(pane->view()->url().toString().contains(u"p@ss"_s));
    EXPECT_FALSE(pane->documentSource().value_or(QString()).contains(u"p@ss"_s));
    EXPECT_FALSE(pane->view()->title().contains(u"p@ss"_s));
}

TEST(WebEngineWindow, ShowSdThenADayLinkListsThatDay)
{
    RealWindow w;
    auto* pane = qobject_cast<WebEnginePane*>(w.form->m_listingPane);
    ASSERT_NE(pane, nullptr);
    QSignalSpy pages(pane, &BrowserPane::documentComplete);
    w.form->m_addressField->setText(w.cam.address());
    w.form->m_showCardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.size() == 1; }, Bound));
    EXPECT_EQ(w.form->m_selection->rowCount(), 1);

    pane->view()->page()->runJavaScript(u"document.querySelector('a[href=\"/sd/20261211/\"]').click()"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->m_selection->rowCount() == 4; }, Bound));
    EXPECT_EQ(w.entries(), w.recordings);
    EXPECT_TRUE(w.shown->errors.isEmpty()) << w.shown->errors.join(u'\n').toStdString();
}

} // namespace
