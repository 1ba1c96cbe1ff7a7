// The fields' help: each field's explanation links to its section of the
// guide, which this server shows under /docs/ when the guide was built or
// installed with the tool. Without it a link would open the server's bare
// refusal, so the page asks once whether the guide is there and, if not,
// says so beside the links and how to get it, and a help link shows that
// note instead of leading nowhere.

const byId = (id) => document.getElementById(id);

function guideMissing(message) {
  const note = byId("guide-missing");
  byId("guide-missing-reason").textContent = message;
  note.hidden = false;
  document.body.classList.add("without-guide");
  for (const link of document.querySelectorAll('a[href^="/docs/"]')) {
    link.addEventListener("click", (event) => {
      event.preventDefault();
      note.focus();
    });
  }
}

export async function startGuideHelp() {
  let answer;
  try {
    answer = await fetch("/docs/", { method: "GET", cache: "no-store" });
  } catch (unreachable) {
    return; // the server itself is gone; every other part of the page says so
  }
  if (answer.ok) {
    document.body.classList.add("with-guide");
    return;
  }
  let message = `the server answered ${answer.status} for /docs/`;
  try {
    message = (await answer.json()).error.message;
  } catch (notJson) {
    // the status says enough
  }
  guideMissing(message);
}
