// Desktop palettes as a theme hands them to Qt, for the tests of colours and contrast.
#pragma once

#include <QColor>
#include <QPalette>

namespace camsd {

// Adwaita dark, as a GTK desktop theme hands it to Qt.
inline QPalette adwaitaDarkPalette()
{
    QPalette p;
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2d, 0x2d, 0x2d);
    const QColor text(0xee, 0xee, 0xec);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Link, QColor(0x1c, 0x71, 0xd8));
    p.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // The lines' grey, barely apart from the fields.
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    // Disabled texts as the theme reaches Qt: about 2.4:1 on a button.
    for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
        p.setColor(QPalette::Disabled, role, QColor(0x72, 0x72, 0x72));
    }
    return p;
}

// The light palette Qt draws with where the desktop hands it none: disabled texts about 1.6:1.
inline QPalette plainLightPalette()
{
    QPalette p;
    const QColor window(0xef, 0xef, 0xef);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::Mid, QColor(0xb8, 0xb8, 0xb8));
    p.setColor(QPalette::Dark, QColor(0x9f, 0x9f, 0x9f));
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
        p.setColor(QPalette::Disabled, role, QColor(0xbe, 0xbe, 0xbe));
    }
    return p;
}

} // namespace camsd
