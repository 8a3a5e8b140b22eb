/*
 * Draws and times the start-up splash. Setters store text or positions and repaint. Show centres
 * the window, fades it in where the platform has opacity and arms the single-shot close timer.
 * TimedOut fades it out and then closes it. Both directions reuse one fFade animation, so each
 * start first stops it and drops its earlier finished connection.
 */
#include "editor/splash_screen.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTextDocument>

namespace editor {
namespace {

constexpr int FadeMSecs = 400;

// Only X11 has window opacity here; elsewhere (Wayland, offscreen) each step
// of a fade would just print a warning, so the splash appears and goes at
// once.
bool PlatformFades() { return QGuiApplication::platformName() == "xcb"; }

QFont TahomaFont(int pixelSize, bool bold) {
  QFont font("Tahoma");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// The small emblem beside the program name: a disk being swept clean.
void PaintEmblem(QPainter& p, const QRect& r) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(31, 73, 125), 2));
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(r);
  p.setBrush(QColor(31, 73, 125));
  const QPointF c = QRectF(r).center();
  p.drawEllipse(c, r.width() / 8.0, r.height() / 8.0);
  QPen sweep(QColor(205, 238, 254), 3);
  sweep.setCapStyle(Qt::RoundCap);
  p.setPen(sweep);
  p.setBrush(Qt::NoBrush);
  // Qt gives arc angles in sixteenths of a degree, so this is a 120-degree arc starting at 30
  // degrees, 6 px inside the rim.
  p.drawArc(r.adjusted(6, 6, -6, -6), 30 * 16, 120 * 16);
  p.restore();
}

}  // namespace

TSplashScreen::TSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("AdvSmoothSplashScreen1");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(600, 300);
  fCloseTimer.setSingleShot(true);
  connect(&fCloseTimer, &QTimer::timeout, this, &TSplashScreen::TimedOut);
  // Animates this widget's windowOpacity property, and the splash owns the animation.
  fFade = new QPropertyAnimation(this, "windowOpacity", this);
  fFade->setDuration(FadeMSecs);
}

void TSplashScreen::SetProgramName(const QString& text) {
  fProgramName = text;
  update();
}

void TSplashScreen::SetProgramVersion(const QString& text) {
  fProgramVersion = text;
  update();
}

void TSplashScreen::SetItemHtml(const QString& html) {
  fItemHtml = html;
  update();
}

void TSplashScreen::SetItemPosition(int left, int top) {
  fItemLeft = left;
  fItemTop = top;
  update();
}

void TSplashScreen::Centre() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the window keeps its position.
  if (!screen) return;
  QRect area = screen->availableGeometry();
  // For example, an available area at (0,0) sized 1920x1040 has centre (959, 519), so the 600x300
  // splash's top left lands at (659, 369).
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void TSplashScreen::Show() {
  Centre();
  fFade->stop();
  // Removes a finished handler that an earlier TimedOut attached, so that handler cannot close the
  // splash when the new fade-in ends.
  fFade->disconnect(this);
  // Starts invisible before show, so the fade-in does not flash at full opacity first.
  if (PlatformFades()) setWindowOpacity(0.0);
  show();
  fShowing = true;
  if (PlatformFades()) {
    fFade->setStartValue(0.0);
    fFade->setEndValue(1.0);
    fFade->start();
  }
  if (fCloseOnTimeout) fCloseTimer.start(fTimeOut);
}

void TSplashScreen::TimedOut() {
  fFade->stop();
  if (!PlatformFades()) {
    fShowing = false;
    close();
    return;
  }
  // Fades from the current opacity, so a fade-in still running turns smoothly downward.
  fFade->setStartValue(windowOpacity());
  fFade->setEndValue(0.0);
  connect(fFade, &QPropertyAnimation::finished, this, [this] {
    // Drops this one-off connection so that a later Show's fade-in does not close the window when
    // it finishes.
    fFade->disconnect(this);
    fShowing = false;
    close();
  });
  fFade->start();
}

void TSplashScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  QLinearGradient fill(r.topLeft(), r.bottomLeft());
  fill.setColorAt(0.0, QColor(205, 238, 254));
  fill.setColorAt(1.0, QColor(31, 73, 125));
  p.fillRect(r, fill);
  p.setPen(Qt::black);
  p.drawRect(r.adjusted(0, 0, -1, -1));

  // Program name with its emblem, then the version line at x = 80.
  const QRect emblem(16, 14, 48, 48);
  PaintEmblem(p, emblem);
  p.setPen(Qt::black);
  p.setFont(TahomaFont(19, true));
  p.drawText(QRect(80, 14, width() - 96, 26), Qt::AlignLeft | Qt::AlignVCenter, fProgramName);
  p.setFont(TahomaFont(19, false));
  p.drawText(QRect(80, 40, width() - 96, 26), Qt::AlignLeft | Qt::AlignVCenter, fProgramVersion);

  QTextDocument item;
  item.setDefaultFont(TahomaFont(11, false));
  item.setHtml(fItemHtml);
  // Wraps the rich text at 600 px whatever the item position; drawContents then clips it to what
  // is left of the window.
  item.setTextWidth(600);
  p.save();
  p.translate(fItemLeft, fItemTop);
  item.drawContents(&p, QRectF(0, 0, width() - fItemLeft, height() - fItemTop));
  p.restore();
}

}  // namespace editor
