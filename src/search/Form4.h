#pragma once
// Form4: the video file search window.

#include <QWidget>

namespace kes {

class Form4 : public QWidget {
    Q_OBJECT
public:
    Form4();
    void Form_Load();

protected:
    void closeEvent(QCloseEvent* e) override;
};

} // namespace kes
