/*
 * Checks that PictureView shrinks a JPEG to fit its view while keeping its aspect, and centres it.
 * A smaller picture is never enlarged, and the view clears itself when a file will not decode or
 * does not exist. The tests write solid red JPEGs of chosen sizes and grab the shown widget. The
 * bounding box of pixels far from the button colour is taken as the drawn picture, allowing a
 * pixel of blur at each edge.
 */
#include "platform/pictureview.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// The rectangle of the view's pixels that are clearly not its background.
QRect pictureBox(PictureView& view)
{
    const QImage shot = view.grab().toImage();
    const QColor background = view.palette().color(QPalette::Button);
    QRect box;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const int distance = std::abs(c.red() - background.red()) +
                                 std::abs(c.green() - background.green()) +
                                 std::abs(c.blue() - background.blue());
            // The distance sums all three channels, so slight noise in the background is not
            // counted, while the red picture's pixels clearly are.
            if (distance > 90) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

QString writeJpeg(const QTemporaryDir& dir, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 0, 0));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "JPG"));
    return path;
}

void expectNear(const QRect& actual, const QRect& expected)
{
    // Smooth scaling may blend one edge pixel into the background.
    EXPECT_LE(std::abs(actual.left() - expected.left()), 1) << "left";
    EXPECT_LE(std::abs(actual.top() - expected.top()), 1) << "top";
    EXPECT_LE(std::abs(actual.width() - expected.width()), 2) << "width";
    EXPECT_LE(std::abs(actual.height() - expected.height()), 2) << "height";
}

struct FitCase
{
    const char* name;
    QSize view;
    QSize picture;
    QRect expected;
};

TEST(PictureView, ShrinksLargerPicturesKeepingAspectAndNeverEnlarges)
{
    // Expected boxes follow from scaling by min(view/picture, 1), then centring. For example,
    // 100x300 in 200x100 scales by 1/3 to 33x100, at x = (200-33)/2 = 83. A 40x20 picture keeps
    // its size, at ((200-40)/2, (100-20)/2) = (80, 40).
    const FitCase cases[] = {
        {"square picture in a wide view", {200, 100}, {400, 400}, {50, 0, 100, 100}},
        {"wide picture in a square view", {200, 200}, {800, 200}, {0, 75, 200, 50}},
        {"only the height too large", {200, 100}, {100, 300}, {83, 0, 33, 100}},
        {"smaller picture keeps its size", {200, 100}, {40, 20}, {80, 40, 40, 20}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        PictureView view;
        view.resize(c.view);
        view.show();
        // The same file name is rewritten for each case. Each case builds a new view, so no
        // earlier picture lingers.
        view.loadFromFileJpeg(writeJpeg(dir, u"p.jpg"_s, c.picture));
        expectNear(pictureBox(view), c.expected);
    }
}

TEST(PictureView, FileThatCannotBeDecodedShowsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath(u"broken.jpg"_s);
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is too short and malformed to decode as a picture.
        file.write("\xff\xd8 this is not a picture");
    }
    for (const QString& path : {garbage, dir.filePath(u"missing.jpg"_s)}) {
        SCOPED_TRACE(path.toStdString());
        PictureView view;
        view.resize(120, 80);
        view.show();
        // A good picture is loaded first. An empty box afterwards then proves the failed load
        // cleared what was shown, not that nothing was ever drawn.
        view.loadFromFileJpeg(writeJpeg(dir, u"good.jpg"_s, {40, 40}));
        ASSERT_FALSE(pictureBox(view).isEmpty());
        view.loadFromFileJpeg(path);
        EXPECT_TRUE(pictureBox(view).isEmpty());
    }
}

} // namespace
} // namespace camsd
