#pragma once
// Form2: the About window.

#include <QWidget>

namespace kes {

class Form2 : public QWidget {
    Q_OBJECT
public:
    Form2();
    void Form_Load();

protected:
    void closeEvent(QCloseEvent* e) override;
};

} // namespace kes
