#pragma once

// The SDK's own enrollment dialog: "Cadastro de digital", three captures with
// a progress bar and a cancel button. The captures run on a worker thread so
// the dialog stays live; cancel aborts the read in progress.
//
//   keldo::sdk::setEnrollPresenter(std::make_shared<keldo::sdk::DialogEnrollPresenter>());

#include "dactyra.h"

namespace keldo::sdk {

class DialogEnrollPresenter : public EnrollPresenter {
public:
    bool run(int captures, const std::function<bool(int index)>& capture,
             const std::function<void()>& abort) override;
};

} // namespace keldo::sdk
