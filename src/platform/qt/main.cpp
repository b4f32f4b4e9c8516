/*
 * Runs the application and returns its result as exit status.
 */
#include "app/application.h"

int main() {
    return kelvaro::runApplication();
}
