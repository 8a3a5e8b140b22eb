// Start-up of the settings editor: the settings folder and file, the
// schedule defaults, loading a stored schedule, the version line, the
// splash, and a start-up that stops at an error.
#include <QTextBlock>
#include <QtTest>

#include "platform/files/files.h"
#include "platform/files/posix_error.h"
#include "tests/editor/form_fixture.h"

using editortest::FormFixture;
using editortest::IniText;

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  // Starting with no folder creates it and writes only the schedule section: Daily chosen, the
  // date and time of the fixture clock, and daysold 10, with no skipdaysold or initial key.
  void firstStartWritesOnlyTheScheduleDefaults() {
    FormFixture f;
    QVERIFY(!std::filesystem::exists(f.Folder()));
    editor::TForm1& form = f.Start();

    QVERIFY(f.Errors.empty());
    QVERIFY(std::filesystem::is_directory(f.Folder()));
    QCOMPARE(f.Settings(), IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0",
                                    "Date=13/06/2024", "Time=14:07", "daysold=10", ""}));
    QVERIFY(form.dailychk->isChecked());
    QVERIFY(!form.hourlychk->isChecked());
    QVERIFY(!form.monthlychk->isChecked());
    QVERIFY(!form.Initialrunchk->isChecked());
    QCOMPARE(form.schdatepicker->date(), QDate(2024, 6, 13));
    QCOMPARE(form.schtimepicker->time().hour(), 14);
    QCOMPARE(form.schtimepicker->time().minute(), 7);
    QCOMPARE(form.Daysoldspin->value(), 10);
    QVERIFY(form.Daysoldspin->isEnabled());
    // The first tab, Schedule, is the one shown after start-up.
    QCOMPARE(form.PageControl->currentIndex(), 0);
    // The copy is read afresh by the next handler.
    QVERIFY(!form.Settings().Holds());
  }

  void versionLineAndSplash() {
    FormFixture f;
    editor::TForm1& form = f.Start();
    const QString version = "Version: 1.0.0.0";
    // The help text has exactly 22 lines, the last being the version line the splash also shows.
    QCOMPARE(form.infomemo->document()->blockCount(), 22);
    QCOMPARE(form.infomemo->document()->lastBlock().text(), version);
    // The fifth line (block 4) is fixed text, including its two tabs.
    QCOMPARE(form.infomemo->document()->findBlockByNumber(4).text(),
             QString("Period.\t\tWhen The cycle repeats. Hourly, Daily or Monthly"));

    editor::TSplashScreen* splash = form.AdvSmoothSplashScreen1;
    QVERIFY(splash->Showing());
    QVERIFY(splash->isVisible());
    // The splash is 600 by 300, closes itself after 5000 ms, and places its HTML item at 5, 30.
    QCOMPARE(splash->size(), QSize(600, 300));
    QCOMPARE(splash->ProgramName(), QString("Purgeway"));
    QCOMPARE(splash->ProgramVersion(), version);
    QVERIFY(splash->CloseOnTimeout());
    QCOMPARE(splash->TimeOut(), 5000);
    QVERIFY(splash->ItemHtml().contains("Purgeway software for clearing down<br>Old log files"));
    QCOMPARE(splash->ItemLeft(), 5);
    QCOMPARE(splash->ItemTop(), 30);
    // A separate window: showing the main window leaves it up.
    QVERIFY(splash->isWindow());
    form.show();
    QVERIFY(splash->isVisible());
    // Showing the main window leaves the close timer armed with its 5000 ms interval.
    QVERIFY(splash->CloseTimer().isActive());
    QCOMPARE(splash->CloseTimer().interval(), 5000);
    // Calling TimedOut directly closes the splash without waiting for the timer, and the main
    // window stays visible.
    splash->TimedOut();
    QVERIFY(!splash->Showing());
    QVERIFY(!splash->isVisible());
    QVERIFY(form.isVisible());
  }

  // The About text explains every tab the user edits, names the log folder
  // the editor really uses by default, and ends with the version.
  void helpTextDescribesTheForm() {
    FormFixture f;
    editor::TForm1& form = f.Start();
    QStringList lines;
    for (QTextBlock b = form.infomemo->document()->begin(); b.isValid(); b = b.next())
      lines << b.text();
    for (int tab = 0; tab < form.PageControl->count(); ++tab) {
      // The About tab is skipped, while every other tab caption must appear as a whole line, in
      // any letter case.
      if (form.PageControl->widget(tab) == form.TabSheet5) continue;  // About itself
      const QString caption = form.PageControl->tabText(tab);
      QVERIFY2(lines.contains(caption, Qt::CaseInsensitive), qPrintable(caption));
    }
    // The variable is cleared before the default log folder is derived, so the expected path is
    // the one computed without it.
    qunsetenv("PROGRAMDATA");
    const std::string defaultLogs = editor::DefaultLogDirectory(
        editor::SettingsFolderFrom(platform::GetSpecialFolder(platform::CSIDL_COMMON_APPDATA)));
    QVERIFY(form.infomemo->toPlainText().contains(
        QString::fromStdString("Default directory " + defaultLogs)));
    QCOMPARE(lines.last(), QString("Version: 1.0.0.0"));
  }

  // A second start, even with the clock moved to September, rewrites no key. The pickers show the
  // date and time stored by the first start, not the new clock.
  void secondStartChangesNoKey() {
    FormFixture f;
    f.Start();
    f.Stop();
    const std::string first = f.Settings();
    f.Clock().Set(platform::EncodeDateTime(2024, 9, 1, 8, 30, 0, 0));
    editor::TForm1& form = f.Start();
    QVERIFY(f.Errors.empty());
    QCOMPARE(f.Settings(), first);
    QCOMPARE(form.schdatepicker->date(), QDate(2024, 6, 13));
    QCOMPARE(form.schtimepicker->time(), QTime(14, 7));
  }

  void storedScheduleIsLoaded_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("period");
    QTest::addColumn<bool>("initial");
    QTest::addColumn<int>("days");

    // A stored Hourly choice without skipdaysold gets skipdaysold=1 appended at the end of the
    // section.
    QTest::newRow("hourly chosen, no skipdaysold yet")
        << QString::fromStdString(IniText({"[schedule]", "Hourly=1", "Daily=0", "Monthly=0",
                                           "Date=01/02/2025", "Time=03:04", "daysold=5", ""}))
        << QString::fromStdString(
               IniText({"[schedule]", "Hourly=1", "Daily=0", "Monthly=0", "Date=01/02/2025",
                        "Time=03:04", "daysold=5", "skipdaysold=1", ""}))
        << "Hourly" << false << 5;
    // With neither Daily nor Monthly present, Monthly is chosen. Daily=0, Monthly=1 and
    // skipdaysold=0 are appended after the existing keys, in that order.
    QTest::newRow("no Daily or Monthly line")
        << QString::fromStdString(IniText(
               {"[schedule]", "Hourly=0", "Date=01/02/2025", "Time=03:04", "daysold=7", ""}))
        << QString::fromStdString(
               IniText({"[schedule]", "Hourly=0", "Date=01/02/2025", "Time=03:04", "daysold=7",
                        "Daily=0", "Monthly=1", "skipdaysold=0", ""}))
        << "Monthly" << false << 7;
    QTest::newRow("monthly chosen")
        << QString::fromStdString(IniText({"[schedule]", "Hourly=0", "Daily=0", "Monthly=1",
                                           "Date=01/02/2025", "Time=03:04", "daysold=7", ""}))
        << QString::fromStdString(
               IniText({"[schedule]", "Hourly=0", "Daily=0", "Monthly=1", "Date=01/02/2025",
                        "Time=03:04", "daysold=7", "skipdaysold=0", ""}))
        << "Monthly" << false << 7;
    // When no key needs to change, the file's bytes stay exactly as stored.
    QTest::newRow("nothing to change: written only once, as it was")
        << QString::fromStdString(IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0",
                                           "Date=01/02/2025", "Time=03:04", "daysold=0", ""}))
        << QString::fromStdString(IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0",
                                           "Date=01/02/2025", "Time=03:04", "daysold=0", ""}))
        << "Daily" << false << 0;
    // "hourly = 0" is found despite its case and blanks, and written back as "hourly=0" with the
    // key's own case. initial=1 ticks its box, and the [Logging] section is kept.
    QTest::newRow("initial run and other sections kept")
        << QString::fromStdString(
               IniText({"[schedule]", "hourly = 0", "Daily=1", "Monthly=0", "Date=01/02/2025",
                        "Time=03:04", "initial=1", "daysold=3", "", "[Logging]", "dir=/x", ""}))
        << QString::fromStdString(
               IniText({"[schedule]", "hourly=0", "Daily=1", "Monthly=0", "Date=01/02/2025",
                        "Time=03:04", "initial=1", "daysold=3", "", "[Logging]", "dir=/x", ""}))
        << "Daily" << true << 3;
    // A negative day count is loaded as 0 and that 0 is written back.
    QTest::newRow("negative days become 0")
        << QString::fromStdString(IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0",
                                           "Date=01/02/2025", "Time=03:04", "daysold=-5", ""}))
        << QString::fromStdString(IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0",
                                           "Date=01/02/2025", "Time=03:04", "daysold=0", ""}))
        << "Daily" << false << 0;
  }

  void storedScheduleIsLoaded() {
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(QString, period);
    QFETCH(bool, initial);
    QFETCH(int, days);
    FormFixture f;
    f.WriteSettings(stored.toStdString());
    editor::TForm1& form = f.Start();

    QVERIFY(f.Errors.empty());
    QCOMPARE(QString::fromStdString(f.Settings()), expected);
    QCOMPARE(form.hourlychk->isChecked(), period == "Hourly");
    QCOMPARE(form.dailychk->isChecked(), period == "Daily");
    QCOMPARE(form.monthlychk->isChecked(), period == "Monthly");
    QCOMPARE(form.Daysoldspin->isEnabled(), period != "Hourly");
    QCOMPARE(form.Initialrunchk->isChecked(), initial);
    QCOMPARE(form.Daysoldspin->value(), days);
    QCOMPARE(form.schdatepicker->date(), QDate(2025, 2, 1));
    QCOMPARE(form.schtimepicker->time(), QTime(3, 4));
    // The splash is showing only when start-up completed without error.
    QVERIFY(form.AdvSmoothSplashScreen1->Showing());
  }

  // The loading order shows in the rows: a bad date stops start-up before the time and initial run
  // are loaded, while a bad day count comes after both.
  void unreadableValueStopsStartUp_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("timeLoaded");
    // An ISO date does not match the day-first short date format in force, so it is rejected.
    QTest::newRow("date in another format") << "2025-02-01"
                                            << "03:04"
                                            << "9"
                                            << "'2025-02-01' is not a valid date" << false;
    QTest::newRow("time") << "01/02/2025"
                          << "3h04"
                          << "9"
                          << "'3h04' is not a valid time" << false;
    QTest::newRow("days") << "01/02/2025"
                          << "03:04"
                          << "ten"
                          << "'ten' is not a valid integer value" << true;
  }

  void unreadableValueStopsStartUp() {
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, days);
    QFETCH(QString, error);
    QFETCH(bool, timeLoaded);
    FormFixture f;
    const std::string stored =
        IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0"}) +
        IniText({("Date=" + date.toStdString()).c_str(), ("Time=" + time.toStdString()).c_str(),
                 "initial=1", ("daysold=" + days.toStdString()).c_str(), ""});
    f.WriteSettings(stored);
    editor::TForm1& form = f.Start();

    // Exactly one error is reported, with the conversion's message.
    QCOMPARE(f.Errors, std::vector<std::string>{error.toStdString()});
    QVERIFY(!form.AdvSmoothSplashScreen1->Showing());
    // The time and the initial-run box are loaded only when the failure is in the days. The days
    // box stays at 0 in every row.
    QCOMPARE(form.schtimepicker->time() == QTime(3, 4), timeLoaded);
    QCOMPARE(form.Initialrunchk->isChecked(), timeLoaded);
    QCOMPARE(form.Daysoldspin->value(), 0);
    // A stopped start-up writes nothing, so the file is byte for byte as stored.
    QCOMPARE(f.Settings(), stored);
    // The start-up copy stays and serves the handlers.
    QVERIFY(form.Settings().Holds());
  }

  // After start-up stops at the bad Date, the days box holds 0. Returning to the Schedule tab from
  // tab 4 loads 12 from the kept copy.
  void returnToScheduleAfterStoppedStartUpLoadsTheDays() {
    FormFixture f;
    f.WriteSettings(IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0", "Date=bad",
                             "Time=03:04", "daysold=12", ""}));
    editor::TForm1& form = f.Start();
    QCOMPARE(f.Errors.size(), size_t(1));
    QCOMPARE(form.Daysoldspin->value(), 0);
    f.SelectTab(4);
    f.RemoveSettings();
    f.SelectTab(0);
    QCOMPARE(form.Daysoldspin->value(), 12);
    // daysspin wrote the value back, and with it the whole copy.
    QCOMPARE(f.Value("schedule", "daysold"), std::string("12"));
    // The unreadable Date is written back as it was stored.
    QCOMPARE(f.Value("schedule", "Date"), std::string("bad"));
  }

  void unwritableSettingsFolderIsReportedAndNothingIsLost() {
    FormFixture f;
    // A file where the settings folder should be: the folder cannot be
    // made, so no write can succeed (also for root).
    testsupport::WriteFileBytes(f.Temp("Purgeway"), "in the way");
    editor::TForm1& form = f.Start();
    QCOMPARE(f.Errors.size(), size_t(1));
    // The folder is named with the system's reason, not the missing file.
    QCOMPARE(f.Errors[0],
             "Cannot create directory \"" + f.Folder() + "\". " + platform::SystemReason(ENOTDIR));
    QVERIFY(!form.AdvSmoothSplashScreen1->Showing());

    // The window stays usable: the next change fails the same way...
    form.hourlychk->click();
    QCOMPARE(f.Errors.size(), size_t(2));
    // The box stays ticked even though its write failed.
    QVERIFY(form.hourlychk->isChecked());
    // ...and once the folder can be written, the next flush carries it.
    std::filesystem::remove(f.Temp("Purgeway"));
    std::filesystem::create_directories(f.Folder());
    form.Initialrunchk->click();
    QCOMPARE(f.Errors.size(), size_t(2));
    // The file holds only keys written by the two clicks (Hourly's period keys and skipdaysold,
    // then initial). The schedule defaults of a normal first start are absent.
    QCOMPARE(f.Settings(), IniText({"[schedule]", "Hourly=1", "Daily=0", "Monthly=0",
                                    "skipdaysold=1", "initial=1", ""}));
  }

  // Selecting the About tab runs no write, so the removed file stays absent and no error is shown.
  void aboutTabChangesNothing() {
    FormFixture f;
    f.Start();
    f.RemoveSettings();
    f.SelectTab(4);
    QVERIFY(!f.SettingsExist());
    QVERIFY(f.Errors.empty());
  }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
