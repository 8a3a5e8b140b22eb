// Start-up and tab loading: the main form reads the settings object into
// its controls. Setting a check box or the days box here runs that
// control's handler, which writes its key back; that is how the defaults
// reach the file.
#include <errno.h>

#include <QDate>
#include <QTime>

#include "editor/file_types.h"
#include "editor/flag_scope.h"
#include "editor/main_form.h"
#include "platform/dates/clock.h"
#include "platform/dates/date_time_format.h"
#include "platform/dates/date_time_parse.h"
#include "platform/files/files.h"
#include "platform/files/folder_create.h"
#include "platform/files/posix_error.h"
#include "platform/service/version.h"
#include "platform/settings/settings_schema.h"
#include "platform/text/int_text.h"
#include "platform/text/string_list.h"

namespace schema = platform::settings_schema;

namespace editor {
namespace {

// The splash item as the program has always shown it (Qt's rich text reads
// the doubled size attribute as the last one).
constexpr const char* SplashItemHtml =
    "<br><br><br><br><B><P align=\"center\"><FONT  size=\"12\" size=\"10\">Purgeway software "
    "for clearing down<br>Old log files</FONT></P></B><br><br><br>";

// The value of the first line called `name`, "" when there is none.
std::string ValueOf(const platform::TStringList& list, const std::string& name) {
  // IndexOfName gives -1 for a missing name, and ValueFromIndex is then asked for that index.
  return list.ValueFromIndex(list.IndexOfName(name));
}

// True when some line of the section has this name, whatever its value, so a key stored with an
// empty value still counts as present.
bool Has(const platform::TStringList& list, const std::string& name) {
  return list.IndexOfName(name) >= 0;
}

}  // namespace

std::string TForm1::GetVersionInfo() { return platform::GetVersionInfo(); }

std::string TForm1::GetSpecialFolder(int specialFolderId) {
  return platform::GetSpecialFolder(specialFolderId);
}

// setChecked runs the box's toggled handler at once, nested inside the current handler. The
// dispatcher parks any error from that nested run, and RethrowPending throws it here, so the
// calling loader stops at this point. If the box already has that state, Qt emits no toggled
// signal and no handler runs.
void TForm1::SetChecked(QCheckBox* box, bool checked) {
  box->setChecked(checked);
  fDispatcher.RethrowPending();
}

// Same pattern for the days box: textChanged fires only if the text changes, and then daysspin
// runs nested and its parked error is rethrown here.
void TForm1::SetDaysOld(int value) {
  Daysoldspin->setValue(value);
  fDispatcher.RethrowPending();
}

// Splits the day count into year, month and day and shows it with fQuiet set, so the picker's
// dateChanged connection skips schdatechange and nothing is written back.
void TForm1::SetPickerDate(double dateTime) {
  int year, month, day;
  platform::DecodeDate(dateTime, year, month, day);
  TFlagScope quiet(fQuiet, true);
  schdatepicker->setDate(QDate(year, month, day));
}

// Quiet for the same reason as the date: the loader decides when the time is written.
void TForm1::SetPickerTime(double dateTime) {
  int hour, minute, second, msec;
  platform::DecodeTime(dateTime, hour, minute, second, msec);
  TFlagScope quiet(fQuiet, true);
  schtimepicker->setTime(QTime(hour, minute, second, msec));
}

// Encodes only the picker's day, with no time part, so the value that DateToStr stores is the day
// alone.
double TForm1::PickerDate() const {
  QDate d = schdatepicker->date();
  return platform::EncodeDate(d.year(), d.month(), d.day());
}

double TForm1::PickerTime() const {
  QTime t = schtimepicker->time();
  return platform::EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

// Quiet, so a page switch made from code does not run tabchange and reload a tab.
void TForm1::SelectPage(int index) {
  TFlagScope quiet(fQuiet, true);
  PageControl->setCurrentIndex(index);
}

// Each line's name becomes a row, ticked only when its value equals kOn. fQuiet keeps itemChanged
// from writing each row back as setCheckState fires.
void TForm1::FillDirList(const platform::TStringList& lines) {
  TFlagScope quiet(fQuiet, true);
  dirlistbox->clear();
  for (int i = 0; i < lines.Count(); ++i) {
    auto* row = new QListWidgetItem(QString::fromStdString(lines.Names(i)), dirlistbox);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setCheckState(lines.ValueFromIndex(i) == schema::kOn ? Qt::Checked : Qt::Unchecked);
  }
}

// Quiet, so clearing and refilling the list do not run getextensionfromlist through
// itemSelectionChanged and overwrite the typed entry.
void TForm1::FillExtList(const std::vector<std::string>& values) {
  TFlagScope quiet(fQuiet, true);
  extlistbox->clear();
  for (const std::string& value : values) extlistbox->addItem(QString::fromStdString(value));
}

// The section is read once into list, so every check below sees the keys as they were on entry,
// even though the handlers run by SetChecked and SetDaysOld write into ini meanwhile.
void TForm1::LoadStartSchedule(platform::TMemIniFile& ini) {
  platform::TStringList list;
  ini.ReadSectionValues(schema::kSectionSchedule, list);

  // The hourly key alone decides whether the period keys are present; otherwise each box is ticked
  // unless its value equals kOff.
  if (!Has(list, schema::kKeyHourly)) {
    // dailychk is built ticked, so this usually emits nothing; the three writes below store the
    // daily-only period whether or not chkclicked ran.
    SetChecked(dailychk, true);
    ini.WriteString(schema::kSectionSchedule, schema::kKeyHourly, schema::kOff);
    ini.WriteString(schema::kSectionSchedule, schema::kKeyDaily, schema::kOn);
    ini.WriteString(schema::kSectionSchedule, schema::kKeyMonthly, schema::kOff);
    ini.UpdateFile();
  } else {
    SetChecked(hourlychk, ValueOf(list, schema::kKeyHourly) != schema::kOff);
    SetChecked(dailychk, ValueOf(list, schema::kKeyDaily) != schema::kOff);
    SetChecked(monthlychk, ValueOf(list, schema::kKeyMonthly) != schema::kOff);
  }

  // A missing date defaults to now plus kStartDateOffsetDays. It is then written from the picker,
  // so the file holds the picker's day with the time of day dropped.
  if (!Has(list, schema::kKeyDate)) {
    SetPickerDate(platform::Now() + schema::kStartDateOffsetDays);
    ini.WriteString(schema::kSectionSchedule, schema::kKeyDate, platform::DateToStr(PickerDate()));
    ini.UpdateFile();
  } else {
    SetPickerDate(platform::StrToDate(ValueOf(list, schema::kKeyDate)));
  }

  // A missing time defaults to now and is written in kTimeFormat from what the picker holds.
  if (!Has(list, schema::kKeyTime)) {
    SetPickerTime(platform::Now());
    ini.WriteString(schema::kSectionSchedule, schema::kKeyTime,
                    platform::FormatDateTime(schema::kTimeFormat, PickerTime()));
    ini.UpdateFile();
  } else {
    SetPickerTime(platform::StrToTime(ValueOf(list, schema::kKeyTime)));
  }

  // A missing key leaves the box as built and writes nothing. A present key ticks the box only
  // when it equals kOn, and any resulting change runs Initialchkchange, which writes the key back.
  if (Has(list, schema::kKeyInitial))
    SetChecked(Initialrunchk, ValueOf(list, schema::kKeyInitial) == schema::kOn);

  // Runs on every load. If the value differs from the box's current one, daysspin writes it, and
  // this is how the default days reach a new file.
  SetDaysOld(Has(list, schema::kKeyDaysOld) ? platform::StrToInt(ValueOf(list, schema::kKeyDaysOld))
                                            : schema::kDefaultDaysOld);
}

// The folder must exist before the first UpdateFile. errno is read right after ForceDirectories
// fails, so the error names the cause.
void TForm1::FormCreate() {
  fSettings.SetFolder(SettingsFolderFrom(GetSpecialFolder(35)));
  const std::string versionLine = "Version: " + GetVersionInfo();
  infomemo->appendPlainText(QString::fromStdString(versionLine));
  // Without its folder the settings file cannot be written: say which
  // folder and why, rather than that the file is missing.
  if (!platform::ForceDirectories(fSettings.Folder()))
    throw platform::DirectoryCreateError(fSettings.Folder(), errno);

  platform::TMemIniFile& ini = fSettings.Obtain();
  // Flushes what Obtain loaded before any key is read or written, so the file is on disk before
  // the loaders add defaults.
  ini.UpdateFile();
  LoadStartSchedule(ini);
  // The next handler reads the file afresh.
  fSettings.Release();

  AdvSmoothSplashScreen1->SetProgramVersion(QString::fromStdString(versionLine));
  // The page is selected quietly, so tabchange does not reload the schedule that LoadStartSchedule
  // just filled.
  SelectPage(0);
  AdvSmoothSplashScreen1->SetItemHtml(SplashItemHtml);
  AdvSmoothSplashScreen1->setFixedSize(600, 300);
  AdvSmoothSplashScreen1->SetCloseOnTimeout(true);
  AdvSmoothSplashScreen1->SetItemPosition(5, 30);
  AdvSmoothSplashScreen1->Show();
}

// Runs from the destructor after the children's signals are disconnected.
void TForm1::FormDestroy() { fSettings.Release(); }

void TForm1::FormActivate() {}

// Page indexes follow the order of addTab in BuildControls. Each loader reads its section through
// fSettings.Obtain() whenever the user switches to that tab.
void TForm1::tabchange() {
  switch (PageControl->currentIndex()) {
    case 0:
      LoadScheduleTab();
      break;
    case 1:
      LoadDirectoriesTab();
      break;
    case 2:
      LoadFileTypesTab();
      break;
    case 3:
      LoadLogsTab();
      break;
    default:
      break;  // About needs nothing
  }
}

void TForm1::LoadLogsTab() {
  platform::TStringList list;
  platform::TMemIniFile& ini = fSettings.Obtain();
  ini.ReadSectionValues(schema::kSectionLogging, list);

  if (!Has(list, schema::kKeyLogDir)) {
    const std::string folder = DefaultLogDirectory(fSettings.Folder());
    // Made as the service makes it (the editor may run as root). The default
    // is stored all the same; the service reports a folder it cannot use.
    platform::CreateTrustedFolder(folder, 0755);
    ini.WriteString(schema::kSectionLogging, schema::kKeyLogDir, folder);
    ini.UpdateFile();
    // logdir has no connected handler, so setting its text writes nothing.
    logdir->setText(QString::fromStdString(folder));
  } else {
    logdir->setText(QString::fromStdString(ValueOf(list, schema::kKeyLogDir)));
  }

  // Without the key, both boxes stay as built (full logging disabled). Ticking the box runs
  // logingonchkclicked, which also enables full logging; the explicit enable covers a box already
  // ticked, which emits nothing.
  if (Has(list, schema::kKeyLoggingOn)) {
    if (ValueOf(list, schema::kKeyLoggingOn) == schema::kOn) {
      SetChecked(loggingonchk, true);
      fullloggingchk->setEnabled(true);
    } else {
      fullloggingchk->setEnabled(false);
    }
  }
  // The full logging box is only ever ticked here, never unticked; a missing key or any other
  // value leaves it as it is.
  if (Has(list, schema::kKeyFullLogging) && ValueOf(list, schema::kKeyFullLogging) == schema::kOn)
    SetChecked(fullloggingchk, true);
}

void TForm1::LoadFileTypesTab() {
  platform::TStringList list;
  platform::TMemIniFile& ini = fSettings.Obtain();
  ini.ReadSectionValues(schema::kSectionFileExtensions, list);
  FillExtList(FileTypeValues(list));
}

void TForm1::LoadDirectoriesTab() {
  platform::TStringList list;
  platform::TMemIniFile& ini = fSettings.Obtain();
  {
    TFlagScope quiet(fQuiet, true);
    dirlistbox->clear();
  }
  ini.ReadSectionValues(schema::kSectionDirectories, list);
  FillDirList(list);
}

// Unlike LoadStartSchedule, this writes no defaults and leaves the date, the time and the initial
// run untouched; a missing hourly key only ticks daily.
void TForm1::LoadScheduleTab() {
  platform::TStringList list;
  platform::TMemIniFile& ini = fSettings.Obtain();
  ini.ReadSectionValues(schema::kSectionSchedule, list);
  if (!Has(list, schema::kKeyHourly)) {
    SetChecked(dailychk, true);
  } else {
    SetChecked(hourlychk, ValueOf(list, schema::kKeyHourly) != schema::kOff);
    SetChecked(dailychk, ValueOf(list, schema::kKeyDaily) != schema::kOff);
    SetChecked(monthlychk, ValueOf(list, schema::kKeyMonthly) != schema::kOff);
  }
  SetDaysOld(Has(list, schema::kKeyDaysOld) ? platform::StrToInt(ValueOf(list, schema::kKeyDaysOld))
                                            : schema::kDefaultDaysOld);
}

}  // namespace editor
