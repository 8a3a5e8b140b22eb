// The main form's window: controls, positions, tab order and the wiring of
// every signal to its handler through the dispatcher.
#include "editor/main_form.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/service/version.h"

namespace editor {

// Set and cleared by main around the event loop; it is null while the form is being built and
// destroyed.
TForm1* Form1 = nullptr;

namespace {

// The layout was drawn for an 8-point font at 96 dpi, whose text this label
// just filled; the Linux fonts run wider, so the whole layout grows with
// them (never shrinks).
constexpr const char* ReferenceText = "Current Directories. Tick to include sub directories";
// fScale is the measured width of ReferenceText divided by this, and never less than 1. For
// example, a measured 281 px gives about 1.2, so the 523 by 245 client area becomes 628 by 294.
constexpr int ReferenceWidth = 234;

constexpr int ClientWidth = 523;
constexpr int ClientHeight = 245;

// The lines are joined with newlines into the About text; each empty string gives a blank line,
// and the last one gives a trailing newline.
const char* const HelpLines[] = {
    "Changing any of the settings are automatically saved.",
    "",
    "Schedule",
    "",
    "Period.\t\tWhen The cycle repeats. Hourly, Daily or Monthly",
    "Initial run. \tWill run when service starts and then revert to schedule.",
    "Start Date: \tThe date the schedule starts.",
    "Start time. \tThe time the schedule starts. ",
    "Days old.   \tNumber of days old the file has to be, before it is deleted",
    "",
    "Directories",
    "\t\tHolds a list of directories that are searched for when the schedule runs.",
    "\t\tIf the tick box is ticked. Sub directories are included.",
    "File types",
    "\t\tThe log file extensions to look for and delete  ",
    "Logs",
    "\t\tDirector that will store the Purgeway results.",
    "\t\tLogging on, when ticked starts the logs. Only takes effect on",
    "\t\trestart of the service. Full Logging will log all directories searched",
    "\t\tand files deleted. Default directory /var/lib/Purgeway/logs",
    "",
};

// With a null parent the widget stays parentless until addTab takes it over.
template <class T>
T* Make(QWidget* parent, const char* name) {
  auto* control = new T(parent);
  control->setObjectName(name);
  return control;
}

}  // namespace

// The text cannot be typed into, so the value changes only by stepping or through setValue. The
// full int range lets stepping reach negatives, which daysspin pushes back to 0.
TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  lineEdit()->setReadOnly(true);
  setRange(INT_MIN, INT_MAX);
  setSingleStep(1);
  setValue(0);
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  // The page keys would step by ten.
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    event->ignore();
    return;
  }
  QSpinBox::keyPressEvent(event);
}

// Ignoring the event passes the wheel on to the parent, so scrolling over the box never steps the
// days.
void TSpinEdit::wheelEvent(QWheelEvent* event) { event->ignore(); }

// Without a chooser, the dialog chooser is made with this form as its parent. Controls are built
// before the handlers are connected, so the builders' initial setChecked calls run no handler.
// FormCreate then goes through Run like a signal handler.
TForm1::TForm1(TDirectoryChooser chooser, QWidget* parent)
    : QWidget(parent), fChooser(std::move(chooser)) {
  if (!fChooser) fChooser = DialogDirectoryChooser(this);
  BuildControls();
  ConnectHandlers();
  Run([this] { FormCreate(); });
}

TForm1::~TForm1() {
  // Children die after this body; none of their signals may reach a
  // handler of a half-destroyed form.
  for (QObject* child : findChildren<QObject*>())
    QObject::disconnect(child, nullptr, this, nullptr);
  FormDestroy();
}

// Each design coordinate is multiplied by fScale and rounded to nearest. Labels are never narrower
// than their size hint, so wider fonts do not clip their text. For example, at 1.2 a 30-wide label
// becomes 36 unless its text needs more.
void TForm1::Place(QWidget* control, int left, int top, int width, int height) {
  auto scaled = [this](int v) { return static_cast<int>(std::lround(v * fScale)); };
  int w = scaled(width);
  if (qobject_cast<QLabel*>(control)) w = std::max(w, control->sizeHint().width());
  control->setGeometry(scaled(left), scaled(top), w, scaled(height));
}

void TForm1::BuildControls() {
  setObjectName("Form1");
  setWindowTitle("Purgeway");
  // If this family is absent, the sans-serif hint picks a substitute; 11 pixels is about 8 points
  // at 96 dpi.
  QFont formFont("MS Sans Serif");
  formFont.setStyleHint(QFont::SansSerif);
  formFont.setPixelSize(11);
  setFont(formFont);
  fScale = std::max(1.0, QFontMetrics(formFont).horizontalAdvance(ReferenceText) /
                             static_cast<double>(ReferenceWidth));
  // Fixed size with minimise but no maximise button.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  setFixedSize(static_cast<int>(std::lround(ClientWidth * fScale)),
               static_cast<int>(std::lround(ClientHeight * fScale)));

  // The tab widget fills the whole form with no margin.
  PageControl = Make<QTabWidget>(this, "PageControl");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(PageControl);
  TabSheet1 = Make<QWidget>(nullptr, "TabSheet1");
  TabSheet2 = Make<QWidget>(nullptr, "TabSheet2");
  TabSheet3 = Make<QWidget>(nullptr, "TabSheet3");
  TabSheet4 = Make<QWidget>(nullptr, "TabSheet4");
  TabSheet5 = Make<QWidget>(nullptr, "TabSheet5");
  // This order fixes the indexes 0 to 4 that tabchange switches on.
  PageControl->addTab(TabSheet1, "Schedule");
  PageControl->addTab(TabSheet2, "Directories");
  PageControl->addTab(TabSheet3, "File Types");
  PageControl->addTab(TabSheet4, "Logs");
  PageControl->addTab(TabSheet5, "About");

  BuildScheduleTab();
  BuildDirectoriesTab();
  BuildFileTypesTab();
  BuildLogsTab();
  BuildAboutTab();

  // Only the name and timeout are set here; FormCreate adds the version and content and then shows
  // the splash.
  AdvSmoothSplashScreen1 = new TSplashScreen(this);
  AdvSmoothSplashScreen1->SetProgramName(QString::fromStdString(platform::ProductName()));
  AdvSmoothSplashScreen1->SetCloseOnTimeout(true);
  AdvSmoothSplashScreen1->SetTimeOut(TSplashScreen::DefaultTimeOut);
}

void TForm1::BuildScheduleTab() {
  QWidget* page = TabSheet1;
  Label4 = Make<QLabel>(page, "Label4");
  Label4->setText("Period");
  Place(Label4, 40, 20, 30, 13);
  hourlychk = Make<QCheckBox>(page, "hourlychk");
  hourlychk->setText("Hourly");
  Place(hourlychk, 40, 39, 97, 17);
  dailychk = Make<QCheckBox>(page, "dailychk");
  dailychk->setText("Daily");
  // Ticked before any handler is connected, so nothing is written, and the later
  // SetChecked(dailychk, true) emits no toggle.
  dailychk->setChecked(true);
  Place(dailychk, 40, 70, 97, 24);
  monthlychk = Make<QCheckBox>(page, "monthlychk");
  monthlychk->setText("Monthly");
  Place(monthlychk, 40, 109, 97, 17);
  Initialrunchk = Make<QCheckBox>(page, "Initialrunchk");
  Initialrunchk->setText("Initial Run on Service start");
  Place(Initialrunchk, 40, 149, 161, 17);

  Label5 = Make<QLabel>(page, "Label5");
  Label5->setText("Schedule Start Date");
  Place(Label5, 331, 20, 96, 13);
  schdatepicker = Make<QDateEdit>(page, "schdatepicker");
  schdatepicker->setDisplayFormat("yyyy/MM/dd");
  schdatepicker->setCalendarPopup(true);
  schdatepicker->setMinimumDate(QDate(100, 1, 1));
  schdatepicker->setMaximumDate(QDate(9999, 12, 31));
  Place(schdatepicker, 331, 39, 121, 21);
  Label6 = Make<QLabel>(page, "Label6");
  Label6->setText("Schedule Start Time");
  Place(Label6, 331, 74, 96, 13);
  schtimepicker = Make<QTimeEdit>(page, "schtimepicker");
  schtimepicker->setDisplayFormat("H:mm");
  Place(schtimepicker, 331, 93, 121, 21);
  Label8 = Make<QLabel>(page, "Label8");
  Label8->setText("Number of days old");
  Place(Label8, 331, 128, 91, 13);
  Daysoldspin = Make<TSpinEdit>(page, "Daysoldspin");
  Place(Daysoldspin, 331, 149, 121, 22);

  setTabOrder(dailychk, monthlychk);
  setTabOrder(monthlychk, hourlychk);
  setTabOrder(hourlychk, schdatepicker);
  setTabOrder(schdatepicker, schtimepicker);
  setTabOrder(schtimepicker, Initialrunchk);
  setTabOrder(Initialrunchk, Daysoldspin);
}

void TForm1::BuildDirectoriesTab() {
  QWidget* page = TabSheet2;
  Label3 = Make<QLabel>(page, "Label3");
  Label3->setText("Current Directories. Tick to include sub directories");
  Place(Label3, 16, 16, 234, 13);
  dirlistbox = Make<QListWidget>(page, "dirlistbox");
  // With single selection, SelectedRow's first selected item is the only one.
  dirlistbox->setSelectionMode(QAbstractItemView::SingleSelection);
  Place(dirlistbox, 16, 35, 481, 113);
  Button1 = Make<QPushButton>(page, "Button1");
  Button1->setText("Browse");
  Place(Button1, 16, 168, 75, 25);
  dirremovebtn = Make<QPushButton>(page, "dirremovebtn");
  dirremovebtn->setText("Remove");
  // Starts disabled; dirlistselected enables it once a row is selected.
  dirremovebtn->setEnabled(false);
  Place(dirremovebtn, 422, 168, 75, 25);

  setTabOrder(Button1, dirlistbox);
  setTabOrder(dirlistbox, dirremovebtn);
}

void TForm1::BuildFileTypesTab() {
  QWidget* page = TabSheet3;
  Label1 = Make<QLabel>(page, "Label1");
  Label1->setText("Current File Types");
  Place(Label1, 25, 29, 85, 13);
  extlistbox = Make<QListWidget>(page, "extlistbox");
  extlistbox->setSelectionMode(QAbstractItemView::SingleSelection);
  Place(extlistbox, 25, 48, 121, 137);
  Panel1 = Make<QFrame>(page, "Panel1");
  Panel1->setFrameShape(QFrame::Box);
  Panel1->setFrameShadow(QFrame::Plain);
  Place(Panel1, 171, 48, 322, 137);

  // The label, edit and buttons are children of the frame, so their Place coordinates are relative
  // to it.
  Label2 = Make<QLabel>(Panel1, "Label2");
  Label2->setText("File Type To Add or Delete");
  Place(Label2, 38, 31, 127, 13);
  fileextedit = Make<QLineEdit>(Panel1, "fileextedit");
  Place(fileextedit, 196, 28, 81, 21);
  extdeletebtn = Make<QPushButton>(Panel1, "extdeletebtn");
  extdeletebtn->setText("Delete");
  Place(extdeletebtn, 38, 68, 75, 25);
  Fileextaddbtn = Make<QPushButton>(Panel1, "Fileextaddbtn");
  Fileextaddbtn->setText("Add");
  Place(Fileextaddbtn, 198, 68, 75, 25);

  setTabOrder(extlistbox, Fileextaddbtn);
  setTabOrder(Fileextaddbtn, extdeletebtn);
  setTabOrder(extdeletebtn, fileextedit);
}

void TForm1::BuildLogsTab() {
  QWidget* page = TabSheet4;
  Label7 = Make<QLabel>(page, "Label7");
  Label7->setText("Log Directory");
  Place(Label7, 24, 16, 63, 13);
  logdir = Make<QLineEdit>(page, "logdir");
  Place(logdir, 24, 43, 473, 21);
  logbrowsebtn = Make<QPushButton>(page, "logbrowsebtn");
  logbrowsebtn->setText("Browse");
  Place(logbrowsebtn, 24, 80, 75, 25);
  loggingonchk = Make<QCheckBox>(page, "loggingonchk");
  loggingonchk->setText("Logging On");
  Place(loggingonchk, 24, 128, 97, 17);
  fullloggingchk = Make<QCheckBox>(page, "fullloggingchk");
  fullloggingchk->setText("Full logging");
  // Disabled until the logging box is ticked, by logingonchkclicked or LoadLogsTab.
  fullloggingchk->setEnabled(false);
  Place(fullloggingchk, 24, 160, 97, 17);

  setTabOrder(logbrowsebtn, logdir);
  setTabOrder(logdir, loggingonchk);
  setTabOrder(loggingonchk, fullloggingchk);
}

void TForm1::BuildAboutTab() {
  infomemo = Make<QPlainTextEdit>(TabSheet5, "infomemo");
  infomemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  infomemo->setTabChangesFocus(false);  // a tab key types a tab
  infomemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QStringList lines;
  for (const char* line : HelpLines) lines << QString::fromUtf8(line);
  // Set before any handler is connected; FormCreate later appends the version line.
  infomemo->setPlainText(lines.join('\n'));
  Place(infomemo, 3, 3, 509, 190);
}

// Every handler runs through Run. Connections guarded by fQuiet skip changes made under a
// TFlagScope on fQuiet; the unguarded ones run even when code sets the control.
void TForm1::ConnectHandlers() {
  connect(PageControl, &QTabWidget::currentChanged, this, [this] {
    if (!fQuiet) Run([this] { tabchange(); });
  });

  // Guarded by fPeriodClickAttached rather than fQuiet: chkclicked clears it while it sets the
  // three boxes, so those setChecked calls do not run it again.
  for (QCheckBox* box : {hourlychk, dailychk, monthlychk}) {
    connect(box, &QCheckBox::toggled, this, [this, box] {
      if (fPeriodClickAttached) Run([this, box] { chkclicked(box); });
    });
  }
  // Unguarded, so SetChecked from a loader runs Initialchkchange and writes the key back.
  connect(Initialrunchk, &QCheckBox::toggled, this,
          [this] { Run([this] { Initialchkchange(); }); });
  connect(schdatepicker, &QDateEdit::dateChanged, this, [this] {
    if (!fQuiet) Run([this] { schdatechange(); });
  });
  connect(schtimepicker, &QTimeEdit::timeChanged, this, [this] {
    if (!fQuiet) Run([this] { schtimechange(); });
  });
  // Unguarded, so setValue from code runs daysspin too, which is how SetDaysOld writes the days
  // and how daysspin's own reset to 0 nests.
  connect(Daysoldspin, &QSpinBox::textChanged, this, [this] { Run([this] { daysspin(); }); });

  // itemChanged fires for any change to an item, not just its tick; FillDirList and BrowseDirBtn
  // set fQuiet while they build rows.
  connect(dirlistbox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (fQuiet) return;
    // The row whose tick the user changed is the one the handler stores:
    // select it first, as a click on a tick box does.
    if (!item->isSelected()) dirlistbox->setCurrentItem(item);
    Run([this] { dirlistchecked(); });
  });
  connect(dirlistbox, &QListWidget::itemSelectionChanged, this, [this] {
    if (!fQuiet) Run([this] { dirlistselected(); });
  });
  connect(Button1, &QPushButton::clicked, this, [this] { Run([this] { BrowseDirBtn(); }); });
  connect(dirremovebtn, &QPushButton::clicked, this,
          [this] { Run([this] { removediritembtn(); }); });

  // When a new row is selected, the selection signal copies its text to the edit box.
  connect(extlistbox, &QListWidget::itemSelectionChanged, this, [this] {
    if (!fQuiet) Run([this] { getextensionfromlist(); });
  });
  // A click on the row already selected emits no selection change, so clicks are handled as well.
  connect(extlistbox, &QListWidget::itemClicked, this,
          [this] { Run([this] { getextensionfromlist(); }); });
  connect(Fileextaddbtn, &QPushButton::clicked, this,
          [this] { Run([this] { Fileextonclick(); }); });
  connect(extdeletebtn, &QPushButton::clicked, this,
          [this] { Run([this] { Fileextdeleteonclick(); }); });

  connect(logbrowsebtn, &QPushButton::clicked, this,
          [this] { Run([this] { logdirbrowseclick(); }); });
  connect(loggingonchk, &QCheckBox::toggled, this,
          [this] { Run([this] { logingonchkclicked(); }); });
  connect(fullloggingchk, &QCheckBox::toggled, this,
          [this] { Run([this] { Fullloggingclicked(); }); });
}

bool TForm1::event(QEvent* e) {
  // FormActivate runs through the dispatcher on each activation, and the event then goes on to the
  // normal QWidget processing.
  if (e->type() == QEvent::WindowActivate) Run([this] { FormActivate(); });
  return QWidget::event(e);
}

}  // namespace editor
