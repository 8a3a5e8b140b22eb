// Editing the Schedule tab: the period boxes acting as one choice, the date
// and time in the user's regional settings, the initial run and the days.
#include <QtTest>

#include "tests/editor/form_fixture.h"

using editortest::FormFixture;
using editortest::IniText;

namespace {

// Any caption other than "Hourly" and "Daily" yields the Monthly box.
QCheckBox* Box(editor::TForm1& form, const QString& caption) {
  if (caption == "Hourly") return form.hourlychk;
  if (caption == "Daily") return form.dailychk;
  return form.monthlychk;
}

}  // namespace

class ScheduleTest : public QObject {
  Q_OBJECT

 private slots:
  // An empty "before" keeps the period chosen at start-up, which the first start sets to Daily.
  // "skipdaysold" is the value expected in the rewritten file.
  void periodClick_data() {
    QTest::addColumn<QString>("before");  // the period chosen first, "" for the start
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("skipdaysold");
    QTest::newRow("Hourly while Daily") << ""
                                        << "Hourly"
                                        << "Hourly"
                                        << "1";
    QTest::newRow("Monthly while Hourly") << "Hourly"
                                          << "Monthly"
                                          << "Monthly"
                                          << "0";
    QTest::newRow("Daily while Monthly") << "Monthly"
                                         << "Daily"
                                         << "Daily"
                                         << "0";
    // Clicking the ticked Daily box unticks it, and such a click writes no key. The rewritten copy
    // has no skipdaysold because the first start writes none.
    QTest::newRow("the chosen Daily again") << ""
                                            << "Daily"
                                            << "Daily"
                                            << "<absent>";
    // The earlier Hourly click already put skipdaysold=1 into the copy, so the repeated click
    // leaves it there.
    QTest::newRow("the chosen Hourly again") << "Hourly"
                                             << "Hourly"
                                             << "Hourly"
                                             << "1";
    QTest::newRow("the chosen Monthly again") << "Monthly"
                                              << "Monthly"
                                              << "Monthly"
                                              << "0";
  }

  void periodClick() {
    QFETCH(QString, before);
    QFETCH(QString, clicked);
    QFETCH(QString, chosen);
    QFETCH(QString, skipdaysold);
    FormFixture f;
    editor::TForm1& form = f.Start();
    if (!before.isEmpty()) Box(form, before)->click();
    f.SelectTab(1);  // the copy is read now, from the complete file
    f.SelectTab(0);
    // Removed so that the click must write the whole file again.
    f.RemoveSettings();
    // The file was removed, so its presence afterwards shows the click flushed the whole copy, not
    // just the keys it changed.
    Box(form, clicked)->click();

    QVERIFY(f.Errors.empty());
    QVERIFY(f.SettingsExist());
    QCOMPARE(form.hourlychk->isChecked(), chosen == "Hourly");
    QCOMPARE(form.dailychk->isChecked(), chosen == "Daily");
    QCOMPARE(form.monthlychk->isChecked(), chosen == "Monthly");
    // The days box is enabled for every period except Hourly.
    QCOMPARE(form.Daysoldspin->isEnabled(), chosen != "Hourly");
    QCOMPARE(f.Value("schedule", "Hourly"), std::string(chosen == "Hourly" ? "1" : "0"));
    QCOMPARE(f.Value("schedule", "Daily"), std::string(chosen == "Daily" ? "1" : "0"));
    QCOMPARE(f.Value("schedule", "Monthly"), std::string(chosen == "Monthly" ? "1" : "0"));
    QCOMPARE(f.Value("schedule", "skipdaysold"), skipdaysold.toStdString());
  }

  // The period keys are rewritten where they already stand, and the new skipdaysold is appended
  // after daysold at the end of the section.
  void periodKeysKeepTheirPlace() {
    FormFixture f;
    f.Start();
    f.Form->hourlychk->click();
    QCOMPARE(f.Settings(),
             IniText({"[schedule]", "Hourly=1", "Daily=0", "Monthly=0", "Date=13/06/2024",
                      "Time=14:07", "daysold=10", "skipdaysold=1", ""}));
  }

  // The stored date follows ShortDateFormat with its separator. The time is hour and minute joined
  // by TimeSeparator, with seconds dropped: 14:15:42 with "." gives "14.15".
  void dateAndTimeFollowTheRegionalSettings_data() {
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("dateSeparator");
    QTest::addColumn<QString>("timeSeparator");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("day first, colon") << "dd/mm/yyyy"
                                      << "/"
                                      << ":"
                                      << "28/02/2025"
                                      << "14:15";
    QTest::newRow("year first, dot") << "yyyy-mm-dd"
                                     << "-"
                                     << "."
                                     << "2025-02-28"
                                     << "14.15";
  }

  void dateAndTimeFollowTheRegionalSettings() {
    QFETCH(QString, shortDate);
    QFETCH(QString, dateSeparator);
    QFETCH(QString, timeSeparator);
    QFETCH(QString, date);
    QFETCH(QString, time);
    FormFixture f;
    editor::TForm1& form = f.Start();
    // The settings change after Start, so only writes made by later handlers use them.
    platform::FormatSettings().ShortDateFormat = shortDate.toStdString();
    platform::FormatSettings().DateSeparator = dateSeparator.toStdString();
    platform::FormatSettings().TimeSeparator = timeSeparator.toStdString();

    // The user's edits; the picker's own display format plays no part.
    form.schdatepicker->setDate(QDate(2025, 2, 28));
    form.schtimepicker->setTime(QTime(14, 15, 42));
    QVERIFY(f.Errors.empty());
    QCOMPARE(f.Value("schedule", "Date"), date.toStdString());
    QCOMPARE(f.Value("schedule", "Time"), time.toStdString());
  }

  // A keyboard step on the day section goes through the same storing path as setDate. 13 June
  // moves to 14 June and is written as "14/06/2024".
  void dateStepByKeyboardIsStored() {
    FormFixture f;
    editor::TForm1& form = f.Start();
    form.show();
    form.schdatepicker->setFocus();
    form.schdatepicker->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(form.schdatepicker, Qt::Key_Up);
    QCOMPARE(form.schdatepicker->date(), QDate(2024, 6, 14));
    QCOMPARE(f.Value("schedule", "Date"), std::string("14/06/2024"));
  }

  // Each click toggles the box, and the stored "initial" follows it: "1", then "0".
  void initialRun() {
    FormFixture f;
    editor::TForm1& form = f.Start();
    form.Initialrunchk->click();
    QCOMPARE(f.Value("schedule", "initial"), std::string("1"));
    form.Initialrunchk->click();
    QCOMPARE(f.Value("schedule", "initial"), std::string("0"));
    QVERIFY(f.Errors.empty());
  }

  void daysOldSteps() {
    FormFixture f;
    f.WriteSettings(IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0", "Date=01/02/2025",
                             "Time=03:04", "daysold=0", ""}));
    editor::TForm1& form = f.Start();
    // The minimum is 0, so stepping down from 0 stays at 0, and the handler still writes "0".
    form.Daysoldspin->stepDown();
    QCOMPARE(form.Daysoldspin->value(), 0);
    QCOMPARE(form.Daysoldspin->text(), QString("0"));
    QCOMPARE(f.Value("schedule", "daysold"), std::string("0"));
    form.Daysoldspin->stepUp();
    QCOMPARE(f.Value("schedule", "daysold"), std::string("1"));
    // Typing is off: only the arrows change the value.
    QTest::keyClicks(form.Daysoldspin, "7");
    QCOMPARE(form.Daysoldspin->value(), 1);
    QVERIFY(f.Errors.empty());
  }

  // The days box steps by one, through its arrows and the arrow keys only.
  void daysOldStepsByOneOnlyWithArrows_data() {
    QTest::addColumn<int>("key");  // 0: the mouse wheel, with Ctrl held
    QTest::addColumn<int>("change");
    // The stored daysold is 20, so a row's change gives the expected value and the stored text: Up
    // gives 21, and the Page keys must leave 20.
    QTest::newRow("Up") << int(Qt::Key_Up) << 1;
    QTest::newRow("Down") << int(Qt::Key_Down) << -1;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0;
    QTest::newRow("Ctrl and wheel") << 0 << 0;
  }

  void daysOldStepsByOneOnlyWithArrows() {
    QFETCH(int, key);
    QFETCH(int, change);
    FormFixture f;
    f.WriteSettings(IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0", "Date=01/02/2025",
                             "Time=03:04", "daysold=20", ""}));
    editor::TForm1& form = f.Start();
    // A non-zero key is sent as a key press. 0 instead sends one upward wheel notch (angle delta
    // 120) with Ctrl held at the box's centre.
    if (key) {
      QTest::keyClick(form.Daysoldspin, Qt::Key(key));
    } else {
      const QPointF at(form.Daysoldspin->rect().center());
      QWheelEvent wheel(at, form.Daysoldspin->mapToGlobal(at), QPoint(), QPoint(0, 120),
                        Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(form.Daysoldspin, &wheel);
    }
    QCOMPARE(form.Daysoldspin->value(), 20 + change);
    QCOMPARE(f.Value("schedule", "daysold"), std::to_string(20 + change));
    QVERIFY(f.Errors.empty());
  }

  // A settings file its user may not write is reported and left as it is.
  void readOnlySettingsFileIsNotReplaced() {
    FormFixture f;
    const std::string stored = IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0",
                                        "Date=01/02/2025", "Time=03:04", "daysold=0", ""});
    f.WriteSettings(stored);
    editor::TForm1& form = f.Start();
    QVERIFY(f.Errors.empty());
    // The file is made read-only only after Start, so start-up is unaffected and the click's flush
    // is the write that fails.
    std::filesystem::permissions(f.SettingsPath(), std::filesystem::perms(0444));
    form.Initialrunchk->click();
    // Exactly one error is reported, naming the file and the system's reason. The file's bytes and
    // its 0444 mode are unchanged afterwards.
    QCOMPARE(f.Errors, std::vector<std::string>{"Cannot create file \"" + f.SettingsPath() +
                                                "\". Permission denied"});
    QCOMPARE(f.Settings(), stored);
    QCOMPARE(std::filesystem::status(f.SettingsPath()).permissions(), std::filesystem::perms(0444));
  }

  // Going to another tab and back must run no handler. The deleted file stays absent, and the
  // boxes keep Monthly and 11 days (the default 10 plus one step).
  void returningToTheTabRunsNoHandler() {
    FormFixture f;
    editor::TForm1& form = f.Start();
    form.monthlychk->click();
    form.Daysoldspin->stepUp();
    f.SelectTab(1);
    f.RemoveSettings();
    f.SelectTab(0);
    QVERIFY(!f.SettingsExist());
    QVERIFY(form.monthlychk->isChecked());
    QVERIFY(!form.dailychk->isChecked());
    QCOMPARE(form.Daysoldspin->value(), 11);
  }
};

QTEST_MAIN(ScheduleTest)
#include "schedule_test.moc"
