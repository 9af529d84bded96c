// A typed page: lists the host's documents, keeps one in the storage service and shows what
// arrives. Compiled against fmx.d.ts by the test suite; the page loads the compiled script after
// fmx-client.js.
interface DocumentSummary {
    id: number;
    title: string;
    updated: string;
}

const client: FmxClient = fmxClient();
const place: FmxStoragePlace = { host: "localhost", key: "notes", path: "drafts" };

function show(text: string): void {
    const status = document.getElementById("status");
    if (status) {
        status.textContent = text;
    }
}

function explain(error: unknown): string {
    if (error instanceof FmxError) {
        const status = error.status ? ` (HTTP ${error.status})` : "";
        return `${error.kind}${status}: ${error.message}`;
    }
    return String(error);
}

async function listDocuments(): Promise<string[]> {
    const documents = await client.host<DocumentSummary[]>("GET", "/app/Document/list",
                                                           { search: "" });
    return documents.map((item) => `${item.id}: ${item.title}`);
}

async function keepInStorage(name: string): Promise<void> {
    const upload = client.upload({ ...place, name }, {
        onProgress: (progress: FmxProgress) => {
            if (progress.percent !== null) {
                show(`uploading ${progress.percent} %`);
            }
        },
    });
    const cancel = document.getElementById("cancel");
    if (cancel) {
        cancel.onclick = () => { upload.cancel(); };
    }
    await upload;
    const entries: FmxStorageEntry[] = await client.list(place);
    const newest = entries
        .filter((entry) => !entry.folder && entry.modified !== null)
        .sort((a, b) => (b.modified as Date).getTime() - (a.modified as Date).getTime())[0];
    show(newest ? `newest: ${newest.name}, ${newest.size} bytes` : "nothing stored");
}

async function fetchBytes(url: string): Promise<number> {
    const bytes: Uint8Array = await client.transfer("GET", url, null, { binary: true });
    return bytes.length;
}

client.on("message", (text: string) => show(`host: ${text}`));
client.on("error", (error: FmxError) => show(explain(error)));
client.on("findNext", () => fmx.highlightText("note"));
fmx.ajaxProgress.connect((received: number, total: number) => {
    document.title = `${received}/${total}`;
});

client.ready()
    .then(listDocuments)
    .then((lines) => show(lines.join("\n")))
    .then(() => keepInStorage("today.pdf"))
    .then(() => fetchBytes("https://example.invalid/logo.png"))
    .catch((error: unknown) => show(explain(error)));

if (fmx.isVisible() && fmx.createPDF(fmx.storageLocation("DataLocation") + "/p.pdf", "0,0,800,600", "")) {
    client.send("saved", { file: "p.pdf", pages: 1 });
}
