// End to end with the real browser panes: "Show SD" opens the card, and following a day's link in
// the listing pane lists that day's recordings from the index file the camera serves.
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

TEST(WebEngineWindow, ShowSdThenADayLinkListsThatDay)
{
    TestCard card;
    const QStringList recordings = card.addDay(u"20261211"_s, {100, 200, 300});
    card.addDay(u"20261210"_s, {50});
    FakeCam cam(card.root(), {u"--user"_s, u"admin"_s, u"--password"_s, u"p@ss"_s});
    QTemporaryDir home;

    FormServices services;
    services.listing = std::make_unique<WebEnginePane>();
    services.live = std::make_unique<WebEnginePane>();
    auto messages = std::make_unique<fake::Messages>();
    fake::Messages* shown = messages.get();
    services.messages = std::move(messages);
    services.clock = std::make_unique<SystemClock>();
    services.programFolder = home.path();
    TForm1 form(std::move(services));
    form.show();

    auto* pane = qobject_cast<WebEnginePane*>(form.WebBrowser1);
    ASSERT_NE(pane, nullptr);
    QSignalSpy pages(pane, &BrowserPane::documentComplete);
    form.IPURL_AdvEdit->setText(cam.address());
    form.User_AdvEdit->setText(u"admin"_s);
    form.PW_AdvEdit->setText(u"p@ss"_s);
    form.Show_AdvGlowButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.size() == 1; }, Bound));
    EXPECT_EQ(form.Selection->rowCount(), 1);

    pane->view()->page()->runJavaScript(u"document.querySelector('a[href=\"/sd/20261211/\"]').click()"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Selection->rowCount() == 4; }, Bound));
    QStringList rows;
    for (int r = 1; r < form.Selection->rowCount(); ++r) {
        rows << form.Selection->text(r);
    }
    EXPECT_EQ(rows, recordings);
    EXPECT_TRUE(shown->errors.isEmpty()) << shown->errors.join(u'\n').toStdString();
}

} // namespace
