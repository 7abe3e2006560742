#pragma once
// The download folder field: an entry field with a browse button that opens a folder picker.
#include <QLineEdit>

namespace camsd {

class DirectoryEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DirectoryEdit(QWidget* parent = nullptr);

private:
    void browse();
};

} // namespace camsd
