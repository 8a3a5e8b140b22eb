// The window itself: captions, layout and tab order, and the directory
// dialog with its create question.
#include <QDialogButtonBox>
#include <QtTest>

#include "editor/select_dir_dlg.h"
#include "tests/editor/form_fixture.h"

using editortest::FormFixture;

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Each check here runs on a freshly started form. The size is only checked as a lower bound, so
  // a form grown for wider fonts still passes. Tab texts are gathered by index, so the list
  // comparison checks their order as well as their names.
  void windowAndTabs() {
    FormFixture f;
    editor::TForm1& form = f.Start();
    QCOMPARE(form.windowTitle(), QString("Purgeway"));
    QCOMPARE(form.objectName(), QString("Form1"));
    QCOMPARE(form.minimumSize(), form.maximumSize());  // fixed size
    QVERIFY(form.width() >= 523 && form.height() >= 245);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QStringList tabs;
    for (int i = 0; i < form.PageControl->count(); ++i) tabs << form.PageControl->tabText(i);
    QCOMPARE(tabs, (QStringList{"Schedule", "Directories", "File Types", "Logs", "About"}));
  }

  // Each row gives a control's object name, the text it must show and the object name of its
  // direct parent. The control name doubles as the row tag, so a failure names the control.
  void captions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("page");
    const char* rows[][3] = {
        {"Label4", "Period", "TabSheet1"},
        {"hourlychk", "Hourly", "TabSheet1"},
        {"dailychk", "Daily", "TabSheet1"},
        {"monthlychk", "Monthly", "TabSheet1"},
        {"Initialrunchk", "Initial Run on Service start", "TabSheet1"},
        {"Label5", "Schedule Start Date", "TabSheet1"},
        {"Label6", "Schedule Start Time", "TabSheet1"},
        {"Label8", "Number of days old", "TabSheet1"},
        {"Label3", "Current Directories. Tick to include sub directories", "TabSheet2"},
        {"Button1", "Browse", "TabSheet2"},
        {"dirremovebtn", "Remove", "TabSheet2"},
        {"Label1", "Current File Types", "TabSheet3"},
        {"Label2", "File Type To Add or Delete", "Panel1"},
        {"extdeletebtn", "Delete", "Panel1"},
        {"Fileextaddbtn", "Add", "Panel1"},
        {"Label7", "Log Directory", "TabSheet4"},
        {"logbrowsebtn", "Browse", "TabSheet4"},
        {"loggingonchk", "Logging On", "TabSheet4"},
        {"fullloggingchk", "Full logging", "TabSheet4"},
    };
    for (const auto& row : rows) QTest::newRow(row[0]) << row[0] << row[1] << row[2];
  }

  // Runs once per captions_data row.
  void captions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, page);
    FormFixture f;
    editor::TForm1& form = f.Start();
    // findChild searches the whole tree, so controls on nested panels are found. The parent check
    // then looks only one level up, which is why the Panel1 rows expect Panel1 rather than
    // TabSheet3.
    auto* control = form.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->property("text").toString(), caption);
    QCOMPARE(control->parentWidget()->objectName(), page);
    // Nothing is cut off by the wider Linux fonts.
    QVERIFY(control->width() >= control->sizeHint().width() ||
            qobject_cast<QAbstractButton*>(control));
  }

  // Pins the state controls have before any settings are loaded: picker formats, a spin box
  // minimum far below zero (only bounded, not exact), Remove and Full logging disabled, and the
  // file type edit inside Panel1 on TabSheet3.
  void controlsAsCreated() {
    FormFixture f;
    editor::TForm1& form = f.Start();
    QCOMPARE(form.schdatepicker->displayFormat(), QString("yyyy/MM/dd"));
    QCOMPARE(form.schtimepicker->displayFormat(), QString("H:mm"));
    QVERIFY(form.Daysoldspin->minimum() < -1000000);
    QVERIFY(!form.dirremovebtn->isEnabled());
    QVERIFY(!form.fullloggingchk->isEnabled());
    QCOMPARE(form.Panel1->parentWidget(), form.TabSheet3);
    QCOMPARE(form.fileextedit->parentWidget(), form.Panel1);
  }

  // Each row lists the controls of one page in the order Tab visits them. Only neighbouring pairs
  // are checked, so the links from a page's last control onward are not.
  void tabOrder_data() {
    QTest::addColumn<QStringList>("chain");
    QTest::newRow("Schedule") << QStringList{"dailychk",      "monthlychk",    "hourlychk",
                                             "schdatepicker", "schtimepicker", "Initialrunchk",
                                             "Daysoldspin"};
    QTest::newRow("Directories") << QStringList{"Button1", "dirlistbox", "dirremovebtn"};
    QTest::newRow("File Types") << QStringList{"extlistbox", "Fileextaddbtn", "extdeletebtn",
                                               "fileextedit"};
    QTest::newRow("Logs") << QStringList{"logbrowsebtn", "logdir", "loggingonchk",
                                         "fullloggingchk"};
  }

  void tabOrder() {
    QFETCH(QStringList, chain);
    FormFixture f;
    editor::TForm1& form = f.Start();
    // For each pair, this walks on from control i and expects control i+1 as the next widget that
    // can take focus and is not a child of the starting control.
    for (int i = 0; i + 1 < chain.size(); ++i) {
      QWidget* from = form.findChild<QWidget*>(chain[i]);
      QWidget* next = from->nextInFocusChain();
      // Skip the inner parts of compound controls (a spin box's edit).
      while (next && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
      while (next && next->parentWidget() == from) next = next->nextInFocusChain();
      // A chain that ends early compares as an empty name, so the check fails with a message
      // instead of dereferencing null.
      QCOMPARE(next ? next->objectName() : QString(), chain[i + 1]);
    }
  }

  // Columns: whether the typed path exists, what ConfirmCreate answers, whether it must be asked,
  // and whether OK accepts the dialog.
  void dialogAsksBeforeAcceptingAMissingDirectory_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("existing: no question") << true << false << false << true;
    QTest::newRow("missing, No: stays open") << false << false << true << false;
    QTest::newRow("missing, Yes: closes") << false << true << true << true;
  }

  void dialogAsksBeforeAcceptingAMissingDirectory() {
    QFETCH(bool, exists);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, accepted);
    testsupport::TempDir dir;
    // The missing path is two levels below the temp directory, so the last check can see that not
    // even the first level was made.
    const QString path = QString::fromStdString(exists ? dir.path() : dir.file("a/b"));
    editor::TSelectDirDlg dialog;
    QCOMPARE(dialog.Directory(), QString());
    QVERIFY(!dialog.Buttons()->button(QDialogButtonBox::Help));
    int questions = 0;
    // Replacing ConfirmCreate means no real question box appears; the lambda counts calls and
    // returns the row's answer.
    dialog.ConfirmCreate = [&] {
      ++questions;
      return answer;
    };
    // open() shows the dialog without blocking, so the test can type a path and click OK
    // afterwards.
    dialog.open();
    dialog.DirEdit()->setText(path);
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(questions, asked ? 1 : 0);
    // A "No" leaves the dialog showing so another path can be typed; only an accepted dialog
    // closes.
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(dialog.Directory(), path);                // as typed, nothing added
    QVERIFY(!std::filesystem::exists(dir.file("a")));  // the dialog creates nothing
  }

  void dialogStartsOnTheGivenDirectory() {
    editor::TSelectDirDlg dialog;
    dialog.SetDirectory("/");
    QCOMPARE(dialog.Directory(), QString("/"));
  }

  // SelectDirectory hands the current directory to the chooser, which may replace it. When the
  // chooser returns true, the chosen path is stored and created with all missing levels; when it
  // returns false, SelectDirectory returns false and the directory is left unchanged.
  void selectDirectoryCreatesTheChosenPath() {
    testsupport::TempDir dir;
    const std::string chosen = dir.file("x/y/z/");
    std::string directory = "/";
    std::string started;
    QVERIFY(editor::SelectDirectory(
        [&](std::string& d) {
          started = d;
          d = chosen;
          return true;
        },
        directory));
    QCOMPARE(started, std::string("/"));
    QCOMPARE(directory, chosen);  // the trailing "/" stays
    QVERIFY(std::filesystem::is_directory(chosen));

    directory = "/";
    QVERIFY(!editor::SelectDirectory([](std::string&) { return false; }, directory));
    QCOMPARE(directory, std::string("/"));
  }
};

// QTEST_MAIN supplies main with the application object that widgets need; the moc include provides
// the meta code for the Q_OBJECT class defined in this file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
