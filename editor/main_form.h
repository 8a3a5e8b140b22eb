#pragma once
// The settings editor's main window: a fixed-size form whose page control
// holds the tabs Schedule, Directories, File Types, Logs and About. Every
// control change that has a handler writes its key into the settings object
// and flushes settings.ini at once; there is no Save command.
//
// Controls changed from code run the same handler as a user's change where
// the loaders rely on it: a check box's ticked state (only when it changes)
// and the days box's text. Date and time pickers, a directory row's tick and
// the tab selection run nothing when set from code. Every handler runs
// through one THandlerDispatcher, so an error ends the handler and reaches
// the application-level error handler while the window stays usable.
//
// The form owns its controls, the splash window and the settings object.
// User-interface thread only.
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QWidget>
#include <string>

#include "editor/handler_dispatcher.h"
#include "editor/select_dir_dlg.h"
#include "editor/settings_store.h"
#include "editor/splash_screen.h"

namespace editor {

// A spin box that steps by one with its arrows and the arrow keys only:
// typing, Page Up/Page Down and the mouse wheel change nothing.
class TSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
};

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  // Builds the window and runs FormCreate. `chooser` answers the Browse
  // buttons; empty means the real directory dialog.
  explicit TForm1(TDirectoryChooser chooser = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, named as their object names.
  QTabWidget* PageControl;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QWidget* TabSheet3;
  QWidget* TabSheet4;
  QWidget* TabSheet5;
  QListWidget* extlistbox;
  QLabel* Label1;
  QFrame* Panel1;
  QPushButton* Fileextaddbtn;
  QPushButton* extdeletebtn;
  QLineEdit* fileextedit;
  QLabel* Label2;
  QLabel* Label3;
  QPushButton* Button1;
  QListWidget* dirlistbox;
  QPushButton* dirremovebtn;
  QCheckBox* dailychk;
  QCheckBox* monthlychk;
  QCheckBox* hourlychk;
  QLabel* Label4;
  QLabel* Label5;
  QDateEdit* schdatepicker;
  QTimeEdit* schtimepicker;
  QLabel* Label6;
  QCheckBox* Initialrunchk;
  QPushButton* logbrowsebtn;
  QLineEdit* logdir;
  QLabel* Label7;
  QCheckBox* loggingonchk;
  QLabel* Label8;
  TSpinEdit* Daysoldspin;
  QCheckBox* fullloggingchk;
  TSplashScreen* AdvSmoothSplashScreen1;
  QPlainTextEdit* infomemo;

  // Handlers. Each may throw; the dispatcher catches at the outermost one.
  void FormCreate();
  void FormDestroy();
  void FormActivate();
  void Fileextonclick();
  void tabchange();
  void Fileextdeleteonclick();
  void getextensionfromlist();
  void BrowseDirBtn();
  void dirlistselected();
  void removediritembtn();
  void dirlistchecked();
  void chkclicked(QCheckBox* sender);
  void schdatechange();
  void schtimechange();
  void Initialchkchange();
  void logdirbrowseclick();
  void logingonchkclicked();
  void daysspin();
  void Fullloggingclicked();
  std::string GetVersionInfo();
  std::string GetSpecialFolder(int specialFolderId);

  const std::string& SettingsFolder() const { return fSettings.Folder(); }
  TSettingsStore& Settings() { return fSettings; }
  // The scale applied to the 96-dpi layout so the Linux fonts fit.
  double LayoutScale() const { return fScale; }

 protected:
  bool event(QEvent* e) override;

 private:
  void BuildControls();
  void BuildScheduleTab();
  void BuildDirectoriesTab();
  void BuildFileTypesTab();
  void BuildLogsTab();
  void BuildAboutTab();
  void ConnectHandlers();
  void Place(QWidget* control, int left, int top, int width, int height);

  // Runs a handler through the dispatcher (what a signal calls).
  void Run(const std::function<void()>& handler) { fDispatcher.Run(handler); }

  // Control changes from code. Check boxes and the days box run their
  // handlers, whose errors then end the caller; the others run nothing.
  void SetChecked(QCheckBox* box, bool checked);
  void SetDaysOld(int value);
  void SetPickerDate(double dateTime);
  void SetPickerTime(double dateTime);
  double PickerDate() const;
  double PickerTime() const;
  void SelectPage(int index);
  void FillDirList(const platform::TStringList& lines);
  void FillExtList(const std::vector<std::string>& values);
  // The start-up view of the schedule: shows what the file holds and writes
  // the defaults for what it lacks, each at once.
  void LoadStartSchedule(platform::TMemIniFile& ini);

  void LoadScheduleTab();
  void LoadDirectoriesTab();
  void LoadFileTypesTab();
  void LoadLogsTab();

  THandlerDispatcher fDispatcher;
  TSettingsStore fSettings;
  TDirectoryChooser fChooser;
  double fScale = 1.0;
  bool fPeriodClickAttached = true;
  // Set while the program changes a control whose signal must run nothing.
  bool fQuiet = false;
};

// The main form of the running program (set by the program entry).
extern TForm1* Form1;

}  // namespace editor
