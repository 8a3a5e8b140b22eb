// Takes the pictures of the settings editor for the documentation: the
// Schedule tab and the splash, each as a PNG in the folder given as the one
// argument. The settings folder is a fresh temporary one, so the pictures
// show a first start. With "--all-tabs" after the folder it also writes
// tab-1.png to tab-5.png, one per tab. Meant for the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/main_form.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const bool allTabs = argc == 3 && std::string(argv[2]) == "--all-tabs";
  if (argc != 2 && !allTabs) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER [--all-tabs]\n", argv[0]);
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
  for (int tab = 0; allTabs && tab < form.PageControl->count(); ++tab) {
    form.PageControl->setCurrentIndex(tab);
    application.processEvents();
    ok = form.grab().save(out.filePath(QString("tab-%1.png").arg(tab + 1))) && ok;
  }
  return ok ? 0 : 1;
}
