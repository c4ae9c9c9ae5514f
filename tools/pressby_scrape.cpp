// Developer tool: runs the scraping code on saved pages.
int main() { return 0; }
