// Takes the pictures of the settings editor for the documentation: the
// Schedule tab and the splash, each as a PNG in the folder given as the one
// argument. The settings folder is a fresh temporary one, so the pictures
// show a first start. Meant for the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "editor/main_form.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  QTemporaryDir programData;
  if (!programData.isValid()) return 1;
  setenv("PROGRAMDATA", programData.path().toLocal8Bit().constData(), 1);

  editor::TForm1 form;
  form.show();
  application.processEvents();
  const QDir out(QString::fromLocal8Bit(argv[1]));
  bool ok = form.grab().save(out.filePath("schedule-tab.png"));
  ok = form.AdvSmoothSplashScreen1->grab().save(out.filePath("splash.png")) && ok;
  return ok ? 0 : 1;
}
