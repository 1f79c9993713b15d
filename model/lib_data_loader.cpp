#include "model/lib_data_loader.h"

// No model loader exists yet, so no thread is started and none needs stopping.
void StartLoader() {}
void ShutdownLoader() {}
