// The program: registers the service's parts, shows the main window until it is closed, and
// undoes the registrations in reverse order.
#include <QApplication>

#include "app/ApplicationInfo.h"
#include "app/MessageErrorBox.h"
#include "app/ProxyUnit.h"
#include "app/StartupRegistrations.h"

int main(int argc, char* argv[]) {
  relay::TStartupRegistrations registrations;
  QApplication application(argc, argv);
  relay::TMessageErrorBox errorBox;
  relay::TProxyFormMain form(relay::ExecutablePath(), errorBox);
  form.show();
  return application.exec();
}
