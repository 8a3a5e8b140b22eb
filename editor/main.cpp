// The settings editor Purgeway: one window, no command-line options.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "editor/main_form.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  editor::TForm1 form;
  // Form1 is set only after the constructor, which has already run FormCreate, and it is cleared
  // before the form is destroyed.
  editor::Form1 = &form;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    form.move(screen->availableGeometry().center() - form.rect().center());
  form.show();
  const int result = application.exec();
  editor::Form1 = nullptr;
  return result;
}
