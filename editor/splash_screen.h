#pragma once
// The start-up splash: a borderless 600 x 300 window centred on the screen
// and above every other window, a vertical gradient from (205, 238, 254) to
// (31, 73, 125) with a black border, the program name, the version line and
// one item of rich text. It fades in when shown and fades out and closes
// itself TimeOut() ms later; the main window showing does not close it.
//
// Owned by the main form (a separate top-level window with the form as
// parent). User-interface thread only.
#include <QString>
#include <QTimer>
#include <QWidget>

class QPropertyAnimation;

namespace editor {

class TSplashScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int DefaultTimeOut = 5000;

  explicit TSplashScreen(QWidget* parent = nullptr);

  QString ProgramName() const { return fProgramName; }
  void SetProgramName(const QString& text);
  QString ProgramVersion() const { return fProgramVersion; }
  void SetProgramVersion(const QString& text);
  // The rich text of the one list item (HTML as Qt's rich text reads it).
  QString ItemHtml() const { return fItemHtml; }
  void SetItemHtml(const QString& html);
  // Top left corner of the item rectangle; the rectangle is 600 wide.
  void SetItemPosition(int left, int top);
  int ItemLeft() const { return fItemLeft; }
  int ItemTop() const { return fItemTop; }

  bool CloseOnTimeout() const { return fCloseOnTimeout; }
  void SetCloseOnTimeout(bool on) { fCloseOnTimeout = on; }
  int TimeOut() const { return fTimeOut; }
  void SetTimeOut(int msecs) { fTimeOut = msecs; }

  // Puts the splash on the screen, centred, and returns at once.
  void Show();
  // Whether Show() has put it up and it has not closed yet.
  bool Showing() const { return fShowing; }
  // Armed by Show() when CloseOnTimeout is on.
  const QTimer& CloseTimer() const { return fCloseTimer; }

 public slots:
  // The time-out: fades out (where the platform can) and closes.
  void TimedOut();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Centre();

  QString fProgramName;
  QString fProgramVersion;
  QString fItemHtml;
  int fItemLeft = 300;
  int fItemTop = 100;
  bool fCloseOnTimeout = true;
  int fTimeOut = DefaultTimeOut;
  bool fShowing = false;
  QTimer fCloseTimer;
  QPropertyAnimation* fFade = nullptr;
};

}  // namespace editor
