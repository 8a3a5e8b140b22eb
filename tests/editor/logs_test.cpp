// The Logs tab: the default log directory written at its first selection,
// the two switches and how they load, and the Browse button.
#include <QtTest>

#include "tests/editor/form_fixture.h"

using editortest::FormFixture;
using editortest::IniText;

namespace {

// The same schedule as in the list tests; the checks compare where [Logging] lands after it.
const std::string Schedule = IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0",
                                      "Date=01/02/2025", "Time=03:04", "daysold=0", ""});

}  // namespace

class LogsTest : public QObject {
  Q_OBJECT

 private slots:
  void firstSelectionWritesTheDefaultDirectory() {
    FormFixture f;
    f.WriteSettings(Schedule);
    editor::TForm1& form = f.Start();
    // Tab 3 is the Logs tab; selecting it with no [Logging] section creates the folder's logs
    // directory on disk and stores it as dir.
    f.SelectTab(3);
    const std::string logs = f.Folder() + "logs";
    QVERIFY(std::filesystem::is_directory(logs));
    QCOMPARE(f.Settings(), Schedule + IniText({"[Logging]", ("dir=" + logs).c_str(), ""}));
    QCOMPARE(form.logdir->text(), QString::fromStdString(logs));
    QVERIFY(!form.loggingonchk->isChecked());
    QVERIFY(!form.fullloggingchk->isChecked());
    // Full logging stays greyed while logging is off.
    QVERIFY(!form.fullloggingchk->isEnabled());
    QVERIFY(f.Errors.empty());
  }

  void storedSwitchesAreLoaded_data() {
    QTest::addColumn<QString>("stored");  // lines of "Logging" after dir, "|"-separated
    QTest::addColumn<bool>("loggingOn");
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("fullEnabled");
    QTest::addColumn<bool>("written");  // a handler wrote the file
    QTest::newRow("logging on") << "loggingon=1|fulllogging=0" << true << false << true << true;
    QTest::newRow("logging off, full logging ticked but greyed")
        << "loggingon=0|fulllogging=1" << false << true << false << true;
    QTest::newRow("both on") << "loggingon=1|fulllogging=1" << true << true << true << true;
    // Without switch lines nothing is written, and the empty dir is not replaced by the default
    // one.
    QTest::newRow("no switches") << "" << false << false << false << false;
  }

  void storedSwitchesAreLoaded() {
    QFETCH(QString, stored);
    QFETCH(bool, loggingOn);
    QFETCH(bool, full);
    QFETCH(bool, fullEnabled);
    QFETCH(bool, written);
    FormFixture f;
    std::string logging = "[Logging]\r\ndir=\r\n";  // an empty dir stays empty
    if (!stored.isEmpty())
      for (const QString& line : stored.split('|')) logging += line.toStdString() + "\r\n";
    f.WriteSettings(Schedule + logging + "\r\n");
    editor::TForm1& form = f.Start();
    f.SelectTab(2);  // the copy is read now
    f.RemoveSettings();
    // Any file that exists from here on was written while tab 3 loaded from the copy.
    f.SelectTab(3);
    QCOMPARE(form.logdir->text(), QString());
    QCOMPARE(form.loggingonchk->isChecked(), loggingOn);
    QCOMPARE(form.fullloggingchk->isChecked(), full);
    QCOMPARE(form.fullloggingchk->isEnabled(), fullEnabled);
    QCOMPARE(f.SettingsExist(), written);
    // Such a write must give back the loaded lines exactly, the empty dir included.
    if (written) QCOMPARE(f.Settings(), Schedule + logging + "\r\n");
  }

  void switches() {
    FormFixture f;
    f.WriteSettings(Schedule);
    editor::TForm1& form = f.Start();
    f.SelectTab(3);
    // Each click writes its switch at once; turning logging off leaves fulllogging=1 in the file.
    form.loggingonchk->click();
    QCOMPARE(f.Value("Logging", "loggingon"), std::string("1"));
    QVERIFY(form.fullloggingchk->isEnabled());
    form.fullloggingchk->click();
    QCOMPARE(f.Value("Logging", "fulllogging"), std::string("1"));

    form.loggingonchk->click();
    QCOMPARE(f.Value("Logging", "loggingon"), std::string("0"));
    QVERIFY(!form.fullloggingchk->isEnabled());
    QVERIFY(form.fullloggingchk->isChecked());  // keeps its tick, greyed
    QCOMPARE(f.Value("Logging", "fulllogging"), std::string("1"));

    form.loggingonchk->click();
    QVERIFY(form.fullloggingchk->isEnabled());
    QVERIFY(form.fullloggingchk->isChecked());
    form.fullloggingchk->click();
    QCOMPARE(f.Value("Logging", "fulllogging"), std::string("0"));
    QVERIFY(f.Errors.empty());
  }

  void browseMovesDirToTheEnd() {
    FormFixture f;
    f.WriteSettings(Schedule +
                    IniText({"[Logging]", "dir=/old", "loggingon=1", "fulllogging=0", ""}));
    editor::TForm1& form = f.Start();
    const std::string chosen = f.Temp("D/Logs");
    f.Answers = {chosen, std::nullopt};
    // Browse removes the old dir line and adds dir=<chosen> after the switches.
    form.logbrowsebtn->click();
    QCOMPARE(f.DialogStarts, std::vector<std::string>{"/"});
    QVERIFY(std::filesystem::is_directory(chosen));
    QCOMPARE(form.logdir->text(), QString::fromStdString(chosen));
    QCOMPARE(f.Settings(), Schedule + IniText({"[Logging]", "loggingon=1", "fulllogging=0",
                                               ("dir=" + chosen).c_str(), ""}));
    // Cancel changes nothing.
    f.RemoveSettings();
    // The second queued answer is nullopt, that is, Cancel.
    form.logbrowsebtn->click();
    QVERIFY(!f.SettingsExist());
    QCOMPARE(form.logdir->text(), QString::fromStdString(chosen));
    QVERIFY(f.Errors.empty());
  }

  void browseCreatesTheLoggingSectionAtTheEnd() {
    FormFixture f;
    f.WriteSettings(Schedule);
    editor::TForm1& form = f.Start();
    // Browse without visiting the tab creates [Logging] holding only dir.
    f.Answers = {f.Temp("x")};
    form.logbrowsebtn->click();
    QCOMPARE(f.Settings(), Schedule + IniText({"[Logging]", ("dir=" + f.Temp("x")).c_str(), ""}));
  }

  void typedLogDirIsNeverStored() {
    FormFixture f;
    f.WriteSettings(Schedule + IniText({"[Logging]", "dir=/stored", ""}));
    editor::TForm1& form = f.Start();
    f.SelectTab(3);
    // Typing into the box stores nothing: the write made by the switch keeps the stored dir, and
    // selecting the tab again shows "/stored".
    QTest::keyClicks(form.logdir, "/typed");
    form.loggingonchk->click();
    QCOMPARE(f.Value("Logging", "dir"), std::string("/stored"));
    f.SelectTab(4);
    f.SelectTab(3);
    QCOMPARE(form.logdir->text(), QString("/stored"));
  }
};

QTEST_MAIN(LogsTest)
#include "logs_test.moc"
