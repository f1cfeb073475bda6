#include "track/gold_box.hpp"

#include "presentation/ui_manager.hpp"

namespace ballgate {

void GoldBox::StopShake() {
  if (auto* ui = UIManager::instance.get()) ui->OnEndingSet();
}

}  // namespace ballgate
