// The application: shows the link check dialog and ends when it is closed.
#pragma once

#include "ui/Application.h"

class CLinkCheckApp : public ui::Application {
 public:
  using ui::Application::Application;

 protected:
  BOOL InitInstance() override;
};
